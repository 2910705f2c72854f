import type { ReactNode } from 'react';
import { shownGameName } from '../journal/gameNames';
import type { RaidResult } from '../journal/model';
import { usePreference, usePreferences } from '../preferences/preferencesStore';
import { useLocale } from '../shell/i18n/locale';
import type { DraftQuality } from './fieldQuality';
import type { EncounterDraft, EncounterField, Faction } from './encounterParsers';
import { RAID_MAPS, UNKNOWN_MAP, type RaidDraft, type RaidField } from './raidSummaryParser';
import { useScreenRecognition } from './screenRecognition';
import { useScreenText, type ScreenMessage } from './screenText';

const RESULTS: readonly [RaidResult, ScreenMessage][] = [
  ['survived', 'survived'],
  ['killed', 'died'],
  ['run-through', 'passage'],
];
const FACTIONS: readonly Faction[] = ['USEC', 'BEAR', 'UNKNOWN'];

/** A whole, non-negative number from a field; empty reads as `empty`. */
function wholeNumber<Empty>(text: string, empty: Empty): number | Empty {
  const value = Number.parseInt(text.replace(/\D/g, ''), 10);
  return Number.isFinite(value) ? value : empty;
}

function Field({ label, checking, children }: { label: string; checking?: boolean; children: ReactNode }) {
  return (
    <label className={checking ? 'draft-field needs-check' : 'draft-field'}>
      <span>{label}</span>
      {children}
    </label>
  );
}

function QualityHeader<Field extends string>({ confidence, quality, warning }: {
  confidence: number;
  quality: DraftQuality<Field>;
  warning: ScreenMessage;
}) {
  const t = useScreenText();
  return (
    <div className="draft-quality">
      <span className="eyebrow">{t('confidence')}</span>
      <strong data-testid="draft-confidence">{confidence}%</strong>
      {quality.requiresConfirmation && (
        <p className="draft-warning" role="status">
          <strong>{t(warning)}</strong> {quality.reasons.map(t).join(' · ')}
        </p>
      )}
    </div>
  );
}

function ConsentBox({ note }: { note: ScreenMessage }) {
  const t = useScreenText();
  const consent = usePreference('correctionSharingConsent');
  return (
    <label className="switch consent-box">
      <input
        type="checkbox"
        checked={consent === 'granted'}
        onChange={(event) => usePreferences.getState().update({ correctionSharingConsent: event.target.checked ? 'granted' : 'denied' })}
      />
      <span className="switch-track" aria-hidden="true" />
      <span className="switch-text">
        <strong>{t('consent')}</strong>
        <small>{t(note)}</small>
      </span>
    </label>
  );
}

function SourceText({ text }: { text: string }) {
  const t = useScreenText();
  return (
    <details className="source-text">
      <summary>{t('sourceText')}</summary>
      <pre data-player-data>{text}</pre>
    </details>
  );
}

/** The consent box, the recognised text, "Another shot" and the save button of a review. */
function ReviewFoot({ note, rawText, save, disabled, onSave }: {
  note: ScreenMessage;
  rawText: string;
  save: ScreenMessage;
  disabled: boolean;
  onSave(): void;
}) {
  const t = useScreenText();
  return (
    <>
      <ConsentBox note={note} />
      <SourceText text={rawText} />
      <div className="modal-actions">
        <button type="button" className="button" onClick={useScreenRecognition.getState().clear}>
          {t('anotherShot')}
        </button>
        <button type="button" className="button primary" disabled={disabled} onClick={onSave}>
          {t(save)}
        </button>
      </div>
    </>
  );
}

export function RaidReview({ draft, onSaved, canSave }: { draft: RaidDraft; onSaved(): void; canSave: boolean }) {
  const t = useScreenText();
  const { locale } = useLocale();
  const { editRaid, saveRaid } = useScreenRecognition.getState();
  const checking = (field: RaidField) => draft.quality.fields[field]?.requiresConfirmation;
  const number = (field: 'durationSec' | 'experience' | 'pmcKills' | 'aiKills', label: ScreenMessage, quality?: RaidField) => (
    <Field label={t(label)} checking={quality && checking(quality)}>
      <input name={field} inputMode="numeric" value={draft[field]} onChange={(e) => editRaid({ [field]: wholeNumber(e.target.value, 0) })} />
    </Field>
  );
  return (
    <section className="draft-review" data-testid="raid-review">
      <QualityHeader confidence={draft.confidence} quality={draft.quality} warning="checkSelected" />
      <div className="draft-fields">
        <Field label={t('map')} checking={checking('map')}>
          <select name="map" value={draft.map} onChange={(e) => editRaid({ map: e.target.value })}>
            {[...RAID_MAPS, UNKNOWN_MAP].map((map) => (
              <option key={map} value={map}>
                {shownGameName(map, locale)}
              </option>
            ))}
          </select>
        </Field>
        <Field label={t('result')} checking={checking('result')}>
          <select name="result" value={draft.result} onChange={(e) => editRaid({ result: e.target.value as RaidResult })}>
            {RESULTS.map(([value, label]) => (
              <option key={value} value={value}>
                {t(label)}
              </option>
            ))}
          </select>
        </Field>
        {number('durationSec', 'duration', 'durationSec')}
        {number('experience', 'experience', 'experience')}
        {number('pmcKills', 'pmcKilled', 'pmcKills')}
        {number('aiKills', 'aiKilled')}
      </div>
      <ReviewFoot note="consentRaidNote" rawText={draft.rawText} save="addToJournal" disabled={!canSave} onSave={() => saveRaid() && onSaved()} />
    </section>
  );
}

export function EncounterReview({ draft, onSaved, canSave }: { draft: EncounterDraft; onSaved(): void; canSave: boolean }) {
  const t = useScreenText();
  const { editEncounter, saveEncounter } = useScreenRecognition.getState();
  const checking = (field: EncounterField) => draft.quality.fields[field]?.requiresConfirmation;
  return (
    <section className="draft-review" data-testid="encounter-review">
      <QualityHeader confidence={draft.confidence} quality={draft.quality} warning="needConfirmation" />
      <div className="draft-fields">
        <Field label={t('nickname')} checking={checking('nickname')}>
          <input name="nickname" data-autofocus maxLength={32} value={draft.nickname} onChange={(e) => editEncounter({ nickname: e.target.value })} />
        </Field>
        <Field label={t('faction')} checking={checking('faction')}>
          <select name="faction" value={draft.faction} onChange={(e) => editEncounter({ faction: e.target.value as Faction })}>
            {FACTIONS.map((faction) => (
              <option key={faction} value={faction}>
                {faction}
              </option>
            ))}
          </select>
        </Field>
        <Field label={t('level')} checking={checking('level')}>
          <input name="level" inputMode="numeric" value={draft.level ?? ''} onChange={(e) => editEncounter({ level: wholeNumber(e.target.value, undefined) })} />
        </Field>
        <Field label={t('prestige')}>
          <input name="prestige" inputMode="numeric" value={draft.prestige ?? ''} onChange={(e) => editEncounter({ prestige: wholeNumber(e.target.value, undefined) })} />
        </Field>
        <Field label={t('weapon')} checking={checking('weapon')}>
          <input name="weapon" maxLength={50} value={draft.weapon ?? ''} onChange={(e) => editEncounter({ weapon: e.target.value || undefined })} />
        </Field>
      </div>
      <ReviewFoot
        note="consentEncounterNote"
        rawText={draft.rawText}
        save="addToDossier"
        disabled={!canSave || draft.nickname.trim() === ''}
        onSave={() => saveEncounter() && onSaved()}
      />
    </section>
  );
}
