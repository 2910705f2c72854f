import { useEffect, useMemo, useState } from 'react';
import { useStore } from 'zustand';
import { useKnowledgeProgress } from '../knowledge/knowledgeProgressStore';
import { useKnowledgeView } from '../knowledge/knowledgeViewStore';
import { usePreference } from '../preferences/preferencesStore';
import { peekPendingDeepLink, takePendingDeepLink, DEEP_LINK_EVENT } from '../shell/deepLinks';
import { installSquadHub, sharePosition, useSquadStatus } from './squadHub';
import { questNeeds, useManualNeeds, type ManualSource } from './squadNeeds';
import type { SquadNeed } from './squadProtocol';
import { useSquadRoom } from './squadStore';
import { pingTypeName, squadText as t } from './squadText';
import './squad.css';

const LOBBY_LENGTH = 6;
const MIN_KEY_LENGTH = 24;
export const LINK_COPIED_MS = 2000;

export function inviteLink(lobbyId: string, token: string): string {
  return `nox://squad/${lobbyId}/${token}`;
}

function useSquadDeepLink(fill: (lobby: string, key: string) => void) {
  useEffect(() => {
    const apply = () => {
      const link = peekPendingDeepLink();
      if (link?.kind !== 'squad') return;
      takePendingDeepLink();
      fill(link.lobbyId, link.joinToken);
    };
    apply();
    window.addEventListener(DEEP_LINK_EVENT, apply);
    return () => window.removeEventListener(DEEP_LINK_EVENT, apply);
  }, [fill]);
}

function JoinForm() {
  const error = useSquadRoom((state) => state.error);
  const [name, setName] = useState('');
  const [lobby, setLobby] = useState('');
  const [key, setKey] = useState('');
  const fill = useMemo(() => (lobbyId: string, joinToken: string) => {
    setLobby(lobbyId);
    setKey(joinToken);
  }, []);
  useSquadDeepLink(fill);
  const trimmed = name.trim();
  return (
    <div className="squad-join">
      <input aria-label={t('squadName')} placeholder={t('squadName')} maxLength={32} value={name} onChange={(e) => setName(e.target.value)} />
      <button type="button" className="button small" disabled={trimmed.length < 2} onClick={() => void useSquadRoom.getState().createRoom(trimmed)}>
        {t('createRoom')}
      </button>
      <input aria-label={t('lobbyId')} placeholder={t('lobbyId')} maxLength={LOBBY_LENGTH} value={lobby} onChange={(e) => setLobby(e.target.value.toUpperCase())} />
      <input aria-label={t('roomKey')} placeholder={t('roomKey')} value={key} onChange={(e) => setKey(e.target.value)} />
      <button
        type="button"
        className="button small"
        disabled={trimmed.length < 2 || lobby.trim().length !== LOBBY_LENGTH || key.trim().length < MIN_KEY_LENGTH}
        onClick={() => useSquadRoom.getState().join(lobby, key.trim(), trimmed)}
      >
        {t('connect')}
      </button>
      {error && <p className="squad-error" role="alert">{error}</p>}
    </div>
  );
}

function InviteQr({ link }: { link: string }) {
  const [source, setSource] = useState<string | null>(null);
  useEffect(() => {
    let alive = true;
    void import('qrcode').then((qr) =>
      qr.toDataURL(link, { width: 240, margin: 2, errorCorrectionLevel: 'M', color: { dark: '#d8efbb', light: '#10170f' } }),
    ).then((url) => alive && setSource(url), () => undefined);
    return () => {
      alive = false;
    };
  }, [link]);
  return source ? <img className="squad-qr" src={source} width={240} height={240} alt="" /> : null;
}

/** Copies the invite link; "Link copied" shows for two seconds after a write that succeeded. */
function CopyLinkButton({ link }: { link: string }) {
  // A fresh value per successful copy, so a second copy within the two seconds restarts them.
  const [copied, setCopied] = useState<object | null>(null);
  useEffect(() => {
    if (!copied) return undefined;
    const timer = window.setTimeout(() => setCopied(null), LINK_COPIED_MS);
    return () => window.clearTimeout(timer);
  }, [copied]);
  const copy = () => {
    const written = navigator.clipboard?.writeText(link) ?? Promise.reject(new Error('no clipboard'));
    written.then(() => setCopied({}), () => setCopied(null));
  };
  return (
    <button type="button" className="button small" onClick={copy}>
      {copied ? t('linkCopied') : t('copyLink')}
    </button>
  );
}

function NeedsEditor({ needs }: { needs: SquadNeed[] }) {
  const [name, setName] = useState('');
  const [source, setSource] = useState<ManualSource>('hideout');
  const sourceLabel = (need: SquadNeed) => (need.source === 'quest' ? t('activeQuest') : need.source === 'hideout' ? t('hideout') : t('bookmark'));
  return (
    <div className="squad-needs">
      <h4>{t('sharedNeeds')}</h4>
      <p className="muted">{t('needsHint')}</p>
      <div className="squad-row">
        <input aria-label={t('itemName')} placeholder={t('itemName')} maxLength={160} value={name} onChange={(e) => setName(e.target.value)} />
        <select aria-label={t('hideout')} value={source} onChange={(e) => setSource(e.target.value as ManualSource)}>
          <option value="hideout">{t('hideout')}</option>
          <option value="bookmark">{t('bookmark')}</option>
        </select>
        <button type="button" className="button small" disabled={!name.trim()} onClick={() => { useManualNeeds.getState().add(name, source); setName(''); }}>
          {t('add')}
        </button>
        <button type="button" className="button small" onClick={() => useSquadRoom.getState().sendNeeds(needs)}>
          {t('share')} ({needs.length})
        </button>
      </div>
      <ul>
        {needs.slice(0, 12).map((need) => (
          <li key={need.id}>
            {need.name} ×{need.quantity} <span className="muted">{need.context} · {sourceLabel(need)}</span>
            {need.source !== 'quest' && (
              <button type="button" className="link-button" onClick={() => useManualNeeds.getState().remove(need.id)}>{t('remove')}</button>
            )}
          </li>
        ))}
      </ul>
    </div>
  );
}

function ConnectedHub() {
  const room = useSquadRoom();
  const status = useSquadStatus((state) => state.text);
  const graph = useKnowledgeView((state) => state.graph);
  const records = useStore(useKnowledgeProgress, (state) => state.records);
  const manual = useStore(useManualNeeds, (state) => state.items);
  const needs = useMemo(() => [...questNeeds(graph, records), ...manual], [graph, records, manual]);
  const [showQr, setShowQr] = useState(false);
  const [note, setNote] = useState('');
  const self = room.members.find((member) => member.id === room.selfId);
  const link = inviteLink(room.lobbyId ?? '', room.joinToken ?? '');
  const counts = (memberId: string) => {
    const quests = Object.values(room.progressByMember[memberId] ?? {});
    return { active: quests.filter((s) => s === 'active').length, completed: quests.filter((s) => s === 'completed').length };
  };
  const sendItem = (state: 'needed' | 'found') => {
    if (!note.trim()) return;
    room.sendItem(note.trim(), state);
    setNote('');
  };
  const others = room.members.filter((member) => member.id !== room.selfId && (room.needsByMember[member.id]?.length ?? 0) > 0);
  return (
    <div className="squad-live">
      <div className="squad-row">
        <strong data-testid="squad-live">{t('live')}{room.lobbyId}</strong>
        <span>{room.members.length} {t('inRoom')}{self?.host ? ` ${t('captain')}` : ''}</span>
        {room.reconnecting && <span className="muted">{t('reconnecting')}</span>}
        <button type="button" className="button small" onClick={() => room.disconnect()}>{t('leave')}</button>
      </div>
      <ul className="squad-members" data-testid="squad-members">
        {room.members.map((member) => {
          const { active, completed } = counts(member.id);
          return (
            <li key={member.id}>
              {member.host ? '★ ' : ''}{member.name} <span className="muted">{active} {t('active')} · {completed} {t('completed')}</span>
            </li>
          );
        })}
      </ul>
      <div className="squad-row">
        <button type="button" className="button small" onClick={() => setShowQr((value) => !value)}>{t('qr')}</button>
        <CopyLinkButton link={link} />
      </div>
      {showQr && <InviteQr link={link} />}
      <div className="squad-row">
        <input aria-label={t('itemNote')} placeholder={t('itemNote')} maxLength={120} value={note} onChange={(e) => setNote(e.target.value)} />
        <button type="button" className="button small" onClick={() => sendItem('needed')}>{t('needIt')}</button>
        <button type="button" className="button small" onClick={() => sendItem('found')}>{t('found')}</button>
        <button type="button" className="button small" onClick={() => void sharePosition()}>{t('position')}</button>
      </div>
      <NeedsEditor needs={needs} />
      {others.length > 0 && (
        <div className="squad-needs">
          <h4>{t('squadNeeds')}</h4>
          {others.map((member) => (
            <div key={member.id}>
              <strong>{member.name || t('member')}</strong>
              <ul>{(room.needsByMember[member.id] ?? []).slice(0, 16).map((need) => <li key={need.id}>{need.name} ×{need.quantity}</li>)}</ul>
            </div>
          ))}
        </div>
      )}
      {status && <p className="squad-status" role="status">{status}</p>}
      <ul className="squad-activity" data-testid="squad-activity">
        {room.activity.slice(0, 6).map((entry) => (
          <li key={entry.id}>
            {entry.memberName}{' '}
            {entry.kind === 'item' ? (
              `${entry.what === 'found' ? t('foundItem') : t('needsItem')}${entry.detail}`
            ) : (
              <>
                {t('marked')} <span className="squad-ping-type">{pingTypeName(entry.what)}</span> · {entry.detail}
              </>
            )}
          </li>
        ))}
      </ul>
      <p className="muted squad-footer">{t('footer')}</p>
    </div>
  );
}

export function SquadHub() {
  const connected = useSquadRoom((state) => state.connected);
  const lobbyId = useSquadRoom((state) => state.lobbyId);
  // The hub's texts follow the document's language, which follows this preference.
  usePreference('locale');
  useEffect(installSquadHub, []);
  return (
    <section className="panel squad-hub" aria-label={t('title')}>
      <span className="eyebrow">{t('eyebrow')}</span>
      <h3>{t('title')}</h3>
      {connected || lobbyId ? <ConnectedHub /> : (
        <>
          <p className="muted">{t('lifetime')}</p>
          <JoinForm />
        </>
      )}
    </section>
  );
}
