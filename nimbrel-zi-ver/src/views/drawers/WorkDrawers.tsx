import type { Translate } from 'src/i18n';
import type { ViewActions, ViewData } from '../../shell/view-props';
import { DrawerLayer } from './DrawerLayer';
import { ScheduleDrawer } from './ScheduleDrawer';
import { TaskDrawer } from './TaskDrawer';

export interface WorkDrawersProps {
  data: ViewData;
  actions: ViewActions;
  t: Translate;
  onClose: () => void;
  onSelectSchedule: (id: string) => void;
}

/** The open button of a record's card, wherever the card is now. */
function cardOpener(selector: string): HTMLElement | null {
  return document.querySelector<HTMLElement>(`${selector} .card-open`) ?? document.querySelector(selector);
}

/** The drawer of the selected task or schedule; only one is selected at a time. */
export function WorkDrawers({ data, actions, t, onClose, onSelectSchedule }: WorkDrawersProps) {
  const { selectedTask, selectedSchedule } = data;
  return (
    <DrawerLayer
      label={selectedTask?.title ?? selectedSchedule?.name ?? ''}
      onClose={onClose}
      returnTo={() =>
        cardOpener(
          selectedTask
            ? `[data-task="${CSS.escape(selectedTask.id)}"]`
            : `[data-schedule="${CSS.escape(selectedSchedule?.id ?? '')}"]`,
        )
      }
    >
      {selectedTask ? (
        <TaskDrawer
          key={selectedTask.id}
          task={selectedTask}
          data={data}
          run={actions.run}
          openDocument={actions.openDocument}
          onClose={onClose}
          onOpenSchedule={onSelectSchedule}
          onOpenTab={(tab) => {
            onClose();
            actions.openTab(tab);
          }}
          t={t}
        />
      ) : (
        selectedSchedule && (
          <ScheduleDrawer
            key={selectedSchedule.id}
            schedule={selectedSchedule}
            data={data}
            run={actions.run}
            openDocument={actions.openDocument}
            onClose={onClose}
            t={t}
          />
        )
      )}
    </DrawerLayer>
  );
}
