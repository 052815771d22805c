import { useState } from 'preact/hooks';
import { UserPlus } from 'lucide-preact';
import { api } from '../../api/client';
import {
  departmentLabel,
  employeeAdapterText,
  employeeFormTitle,
  employeeLabel,
  isSystemRecord,
  statusLabel,
} from '../../format/labels';
import type { EmployeeForm as EmployeeFormValue } from '../../format/payloads';
import type { Employee } from '../../model/types';
import type { ViewActions, ViewData, ViewLanguage } from '../../shell/view-props';
import { ActionButton } from '../../widgets/buttons';
import { InfoGrid } from '../../widgets/display';
import { Modal } from '../../widgets/Modal';
import { patchButton } from '../forms/patch-button';
import { newEmployeeValue } from './employee-form-state';
import { EmployeeForm } from './EmployeeForm';

export interface EmployeesViewProps {
  data: Pick<ViewData, 'snapshot' | 'busy' | 'pendingAction' | 'roleTemplates'>;
  actions: Pick<ViewActions, 'run'>;
  language: Pick<ViewLanguage, 't'>;
}

/** Every AI employee as a card, with the form to create or edit one. */
export function EmployeesView({ data, actions: { run }, language: { t } }: EmployeesViewProps) {
  const { snapshot, busy, pendingAction, roleTemplates } = data;
  const [editing, setEditing] = useState<EmployeeFormValue | null>(null);
  const version = snapshot.entity_versions?.employees;

  const patch = (employee: Employee, action: string, status: string) =>
    patchButton({ run, busy, pendingAction }, 'employee', employee.id, action, () =>
      api.patchEmployee(employee.id, { status }, version),
    );

  return (
    <div class="stack">
      <div class="section-head">
        <h2>{t('employees.title')}</h2>
        <button
          type="button"
          class="primary"
          onClick={() => setEditing(newEmployeeValue(snapshot, roleTemplates))}
        >
          <UserPlus size={16} aria-hidden="true" />
          {t('employees.new')}
        </button>
      </div>
      {editing && (
        <Modal title={employeeFormTitle(snapshot, editing, t)} onClose={() => setEditing(null)} t={t}>
          <EmployeeForm
            value={editing}
            snapshot={snapshot}
            run={run}
            roleTemplates={roleTemplates}
            onClose={() => setEditing(null)}
            t={t}
          />
        </Modal>
      )}
      <div class="entity-grid">
        {snapshot.employees.map((employee) => (
          <article key={employee.id} class="entity-card" data-employee={employee.id}>
            <div class="tight-row">
              <span class="badge">{statusLabel(employee.status, t)}</span>
              {isSystemRecord(employee) && <span class="badge system">{t('employees.system')}</span>}
            </div>
            <h3>{employeeLabel(snapshot, employee.id, t)}</h3>
            <p>{employee.role}</p>
            <InfoGrid
              items={[
                [t('info.adapter'), employeeAdapterText(employee.adapter_id, t)],
                [t('info.model'), employee.model_profile_id],
                [t('info.dept'), departmentLabel(snapshot, employee.department_id)],
                [t('info.maxTasks'), String(employee.max_concurrent_tasks)],
              ]}
            />
            <div class="button-row">
              <button type="button" onClick={() => setEditing({ ...employee })}>
                {t('employees.edit')}
              </button>
              {employee.is_system !== true && (
                <ActionButton
                  {...patch(employee, 'toggle', employee.status === 'active' ? 'paused' : 'active')}
                >
                  {employee.status === 'active' ? t('employees.pause') : t('employees.resume')}
                </ActionButton>
              )}
              {!isSystemRecord(employee) && (
                <ActionButton {...patch(employee, 'archive', 'archived')}>
                  {t('employees.archive')}
                </ActionButton>
              )}
            </div>
          </article>
        ))}
      </div>
    </div>
  );
}
