import type { MessageKey, Translate } from 'src/i18n';
import { statusLabel } from '../../format/labels';
import { MAIN_FLOW_STATUSES, OFF_FLOW_STATUSES } from '../../model/enums';
import { GettingStarted } from './GettingStarted';

const STEPS = ['idea', 'spec', 'memory', 'assign', 'execute', 'report'] as const;
const ORG = [
  ['help.org.ceo', 'help.org.chief'],
  ['help.org.research', 'help.org.signal'],
  ['help.org.product', 'help.org.spec'],
  ['help.org.dev', 'help.org.build'],
  ['help.org.memory', 'help.org.context'],
] as const satisfies readonly (readonly [MessageKey, MessageKey])[];
const MATRIX = ['tool', 'content', 'research', 'automation'] as const;

function PanelHead({ title, note, t }: { title: MessageKey; note: MessageKey; t: Translate }) {
  return (
    <div class="panel-head">
      <h2>{t(title)}</h2>
      <span class="muted">{t(note)}</span>
    </div>
  );
}

/** How the AI firm works, from the catalogs only. */
export function HelpCenter({ language: { t } }: { language: { t: Translate } }) {
  return (
    <div class="help-page">
      <GettingStarted t={t} />
      <section class="panel help-panel span-2">
        <PanelHead title="help.workflowTitle" note="help.executorLegend" t={t} />
        {/* Scrolls sideways at narrow widths; focusable so that the keyboard can scroll it too. */}
        <ol class="process-map" tabIndex={0}>
          {STEPS.map((step, index) => (
            <li key={step} class="process-step">
              <span class="step-number">{String(index + 1).padStart(2, '0')}</span>
              <strong>{t(`help.work.${step}.title`)}</strong>
              <p>{t(`help.work.${step}.detail`)}</p>
            </li>
          ))}
        </ol>
      </section>
      <section class="panel help-panel span-2">
        <PanelHead title="help.stateTitle" note="help.stateHint" t={t} />
        <div class="state-flow">
          {MAIN_FLOW_STATUSES.map((status, index) => (
            <span key={status}>
              <span class="badge">{statusLabel(status, t)}</span>
              {index < MAIN_FLOW_STATUSES.length - 1 && <b aria-hidden="true">&gt;</b>}
            </span>
          ))}
        </div>
        <hr />
        <div class="state-flow exception-flow">
          {OFF_FLOW_STATUSES.map((status) => (
            <span key={status} class="badge warn">
              {statusLabel(status, t)}
            </span>
          ))}
        </div>
      </section>
      <section class="panel help-panel">
        <PanelHead title="help.orgTitle" note="help.example" t={t} />
        <div class="org-chart">
          {ORG.map(([role, job], index) => (
            <div key={role} class={index === 0 ? 'org-node lead' : 'org-node'}>
              <strong>{t(role)}</strong>
              <p>{t(job)}</p>
            </div>
          ))}
        </div>
      </section>
      <section class="panel help-panel">
        <PanelHead title="help.matrixTitle" note="help.dynamicHint" t={t} />
        <div class="product-matrix">
          {MATRIX.map((kind) => (
            <div key={kind}>
              <strong>{t(`help.matrix.${kind}.name`)}</strong>
              <p>{t(`help.matrix.${kind}.owner`)}</p>
              <small>{t(`help.matrix.${kind}.cadence`)}</small>
            </div>
          ))}
        </div>
      </section>
    </div>
  );
}
