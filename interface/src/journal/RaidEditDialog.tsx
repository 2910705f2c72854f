import { useState } from 'react';
import { JournalDialog } from './JournalDialog';
import { useJournalText, type JournalTextKey } from './journalText';
import type { JournalRaid, RaidResult } from './model';
import { checkRaidForm, formOf, NUMBER_FIELDS, type NumberField } from './raidEdit';

const FIELD_LABELS: Readonly<Record<NumberField, JournalTextKey>> = {
  durationSec: 'fieldDuration',
  pmcKills: 'fieldPmc',
  aiKills: 'fieldAi',
  experience: 'fieldExperience',
  lootValue: 'fieldLoot',
};

const RESULTS: readonly [RaidResult, JournalTextKey][] = [['survived', 'survived'], ['killed', 'died'], ['run-through', 'passage']];

export function RaidEditDialog({ raid, onSave, onClose }: { raid: JournalRaid; onSave(raid: JournalRaid): void; onClose(): void }) {
  const t = useJournalText();
  const [form, setForm] = useState(() => formOf(raid));
  const check = checkRaidForm(raid, form);
  const setNumber = (field: NumberField, value: string) => setForm({ ...form, numbers: { ...form.numbers, [field]: value } });
  return (
    <JournalDialog eyebrow={t('editEyebrow')} title={t('editTitle')} onClose={onClose} closeOnBackdrop>
      <form
        className="edit-form"
        onSubmit={(event) => {
          event.preventDefault();
          if ('raid' in check) onSave(check.raid);
        }}
      >
        <label>
          {t('fieldMap')}
          <input data-autofocus name="map" value={form.map} maxLength={200} onChange={(e) => setForm({ ...form, map: e.target.value })} />
        </label>
        <label>
          {t('fieldResult')}
          <select name="result" value={form.result} onChange={(e) => setForm({ ...form, result: e.target.value as RaidResult })}>
            {RESULTS.map(([value, label]) => (
              <option key={value} value={value}>
                {t(label)}
              </option>
            ))}
          </select>
        </label>
        {NUMBER_FIELDS.map((field) => (
          <label key={field}>
            {t(FIELD_LABELS[field])}
            <input name={field} inputMode="numeric" value={form.numbers[field]} onChange={(e) => setNumber(field, e.target.value)} />
          </label>
        ))}
        {'error' in check && (
          <p className="error" role="alert">
            {check.field ? `${t(FIELD_LABELS[check.field])}${t('fieldErrorSeparator')}${t(check.error)}` : t(check.error)}
          </p>
        )}
        <p className="muted modal-body">{t('editHint')}</p>
        <div className="modal-actions">
          <button type="button" className="button" onClick={onClose}>
            {t('cancel')}
          </button>
          <button type="submit" className="button primary" disabled={'error' in check}>
            {t('save')}
          </button>
        </div>
      </form>
    </JournalDialog>
  );
}
