import type { MessageKey, Translate } from 'src/i18n';
import type { ROLE_TEMPLATE_IDS } from '../model/enums';

export interface RoleTemplate {
  id: (typeof ROLE_TEMPLATE_IDS)[number];
  role: string;
  prompt: string;
}

const TEMPLATES: readonly { id: RoleTemplate['id']; role: string; prompt: MessageKey }[] = [
  { id: 'product-manager', role: 'product manager', prompt: 'promptTemplate.productManager' },
  { id: 'developer', role: 'developer', prompt: 'promptTemplate.developer' },
  { id: 'product-researcher', role: 'product researcher', prompt: 'promptTemplate.productResearcher' },
];

/** The role templates in the current language: English role words, the catalog's prompts. */
export function buildRoleTemplates(t: Translate): RoleTemplate[] {
  return TEMPLATES.map(({ id, role, prompt }) => ({ id, role, prompt: t(prompt) }));
}
