import type { workOversightEn } from './work-oversight.en';

export const workOversightZhCN: Record<keyof typeof workOversightEn, string> = {
  'action.stop': '停止',
  'action.specAgain': '重新生成 Spec',

  'spec.failed': 'Spec 生成失败',
  'spec.writing': 'CEO 正在编写 Spec…',

  'running.elapsed': '已运行 {time}',

  'confirm.question': '智能体的问题',
  'confirm.changes': '本次修订的改动',
  'confirm.noChanges': '本次修订没有改动任何字段。',
  'confirm.field': '字段',
  'confirm.before': '当前',
  'confirm.after': '提议',
  'confirm.answer': '你的回答（会带入下一次运行）',
  'confirm.action.revise_spec': '修订 Spec',
  'confirm.unknownTask': '已不存在的任务',

  'review.title': '等待你审阅',
  'review.empty': '自上次查看以来没有新的报告。',
  'review.markSeen': '全部标为已读',

  'schedules.title': '计划',
  'schedules.empty': '还没有计划。在想法对话框中勾选“定时执行此想法”即可创建。',
  'schedules.runNow': '立即运行',
  'schedules.edit': '编辑',

  'feed.taskStopped': '任务已停止：',
  'feed.specFailedFor': 'CEO 未能编写 Spec：',
  'feed.specRequested': 'CEO 正在编写 Spec：',
  'feed.reviseFailed': 'CEO 未能修订 Spec：',
  'eventType.task.stopped': '任务已停止',
  'eventType.task.spec_requested': '已请求 Spec',

  'products.assetNotFolder':
    '运行需要绝对路径的文件夹，例如 /home/you/project；在此之前，此产品的工作会被阻塞。',

  'help.start.title': '快速开始',
  'help.start.note': '从零到第一份报告的五个步骤',
  'help.start.adapter': '在设置的“Adapter”中，启用你已安装的智能体程序。',
  'help.start.employee': '在 AI员工 页面，添加一位使用该 Adapter 的员工。',
  'help.start.product': '在产品页面，添加你的项目及其文件夹的绝对路径。',
  'help.start.idea': '在工作看板点击“新想法”，描述想要的结果并保存：CEO 会编写 Spec。',
  'help.start.review': '分配 Spec，观察运行，然后在指挥中心的“等待你审阅”中阅读报告。',
};
