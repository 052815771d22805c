import type { workOversightEn } from './work-oversight.en';

export const workOversightJa: Record<keyof typeof workOversightEn, string> = {
  'action.stop': '停止',
  'action.specAgain': 'Spec を再生成',

  'spec.failed': 'Spec の生成に失敗しました',
  'spec.writing': 'CEO が Spec を作成中…',

  'running.elapsed': '実行中 {time}',

  'confirm.question': 'エージェントからの質問',
  'confirm.changes': '改訂で変わる内容',
  'confirm.noChanges': 'この改訂で変わる項目はありません。',
  'confirm.field': '項目',
  'confirm.before': '現在',
  'confirm.after': '提案',
  'confirm.answer': 'あなたの回答（次の実行に渡されます）',
  'confirm.action.revise_spec': 'Spec の改訂',
  'confirm.unknownTask': '存在しなくなったタスク',

  'review.title': 'レビュー待ち',
  'review.empty': '前回確認してから新しいレポートはありません。',
  'review.markSeen': 'すべて確認済みにする',

  'schedules.title': 'スケジュール',
  'schedules.empty':
    'スケジュールはまだありません。アイデアのダイアログで「このアイデアをスケジュール」を選ぶと作成できます。',
  'schedules.runNow': '今すぐ実行',
  'schedules.edit': '編集',

  'feed.taskStopped': 'タスクを停止しました: ',
  'feed.specFailedFor': 'CEO が Spec を作成できませんでした: ',
  'feed.specRequested': 'CEO が Spec を作成中: ',
  'feed.reviseFailed': 'CEO が Spec を改訂できませんでした: ',
  'eventType.task.stopped': 'タスク停止',
  'eventType.task.spec_requested': 'Spec 依頼',

  'products.assetNotFolder':
    '実行には /home/you/project のような絶対パスのフォルダーが必要です。設定されるまで、この製品の作業はブロックされます。',

  'help.start.title': 'はじめに',
  'help.start.note': '最初のレポートまでの 5 ステップ',
  'help.start.adapter': '設定の「Adapter」で、インストール済みのエージェントプログラムを有効にします。',
  'help.start.employee': 'AI 社員で、その Adapter で動く社員を追加します。',
  'help.start.product': '製品で、プロジェクトをそのフォルダーの絶対パスとともに追加します。',
  'help.start.idea':
    'ワークボードで「新しいアイデア」を押し、成果を書いて保存します。CEO が Spec を作成します。',
  'help.start.review': 'Spec を割り当てて実行を見守り、司令センターの「レビュー待ち」でレポートを読みます。',
};
