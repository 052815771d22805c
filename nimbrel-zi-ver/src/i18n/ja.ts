import type { Catalog } from './en';

// Japanese texts. Keys this catalog lacks show the English text.
export const ja = {
  'app.eyebrow': 'ローカル AI ワークスペース',

  'nav.command': '司令センター',
  'nav.board': 'ワークボード',
  'nav.employees': 'AI 社員',
  'nav.products': '製品',
  'nav.reports': 'レポート',
  'nav.memory': 'メモリ',
  'nav.settings': '設定',
  'nav.events': 'イベント',
  'nav.help': 'ヘルプ',

  'confirm.rejectReason': 'ZI Ver で拒否しました。',

  'promptTemplate.productManager': 'あなたはプロダクトマネージャーのエージェントです。目標を明確にし、製品判断の範囲を定め、簡潔な spec を書き、証拠・リスク・次の一手を報告してください。',
  'promptTemplate.developer': 'あなたは開発者エージェントです。境界の明確なローカル変更を実装し、検証し、証拠とリスクを含む構造化レポートを作成してください。',
  'promptTemplate.productResearcher': 'あなたは製品リサーチャーのエージェントです。製品コンテキストを調査し、発見を要約し、選択肢を比較し、証拠と不確実性を報告してください。',

  'eventVerb.created': '作成',

  'roleTemplate.product-manager': 'プロダクトマネージャー',
  'roleTemplate.developer': '開発',
  'roleTemplate.product-researcher': '製品リサーチャー',

  'locale.current': 'ja-JP',
  'locale.zh-CN': '中文',
  'locale.ja': '日本語',
  'locale.en': 'English',

  'status.idea': 'アイデア',
  'status.spec': '仕様',
  'status.assigned': '割り当て済み',
  'status.running': '実行中',
  'status.reported': '報告済み',
  'status.blocked': 'ブロック',
  'status.failed': '失敗',
  'status.cancelled': 'キャンセル済み',
  'status.archived': 'アーカイブ済み',
  'status.active': '有効',
  'status.paused': '一時停止',
  'status.draft': '下書き',
  'status.specifying': 'Spec 生成中',
  'status.spec_failed': 'Spec 失敗',
  'status.completed': '完了',
} satisfies Catalog;
