import type { Catalog } from './en';

// Chinese texts. Keys this catalog lacks show the English text.
export const zhCN = {
  'app.eyebrow': '本地 AI员工工作台',

  'nav.command': '指挥中心',
  'nav.board': '工作看板',
  'nav.employees': 'AI员工',
  'nav.products': '产品',
  'nav.reports': '报告',
  'nav.memory': '记忆',
  'nav.settings': '设置',
  'nav.events': '事件',
  'nav.help': '帮助中心',

  'confirm.rejectReason': '在 ZI Ver 中拒绝。',

  'promptTemplate.productManager': '你是一名产品经理智能体。你要澄清目标、界定产品决策、撰写简洁 spec，并汇报证据、风险和下一步。',
  'promptTemplate.developer': '你是一名研发智能体。你要完成边界清晰的本地变更，验证结果，并输出包含证据和风险的结构化报告。',
  'promptTemplate.productResearcher': '你是一名产品调研智能体。你要调查产品上下文，总结发现，对比方案，并汇报证据与不确定性。',

  'eventVerb.created': '已创建',

  'roleTemplate.product-manager': '产品经理',
  'roleTemplate.developer': '研发',
  'roleTemplate.product-researcher': '产品调研员',

  'locale.current': 'zh-CN',
  'locale.zh-CN': '中文',
  'locale.ja': '日本語',
  'locale.en': 'English',

  'status.idea': '想法',
  'status.spec': '规格',
  'status.assigned': '已分配',
  'status.running': '运行中',
  'status.reported': '已汇报',
  'status.blocked': '阻塞',
  'status.failed': '失败',
  'status.cancelled': '已取消',
  'status.archived': '已归档',
  'status.active': '活跃',
  'status.paused': '暂停',
  'status.draft': '草稿',
  'status.specifying': '生成 Spec 中',
  'status.spec_failed': 'Spec 失败',
  'status.completed': '已完成',
} satisfies Catalog;
