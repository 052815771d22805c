/** Tasks: the factory of new records, the state machine of their actions, and the API's task bodies. */
export { allocateTaskId, buildTask, insertTask, type NewTaskFields } from './factory.js';
export {
  actionsAllowed,
  moveTask,
  runTaskAction,
  specImmediately,
  TASK_ACTIONS,
  type TaskAction,
} from './state-machine.js';
export { createTaskFromBody, patchTask } from './requests.js';
