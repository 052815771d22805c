/** The prompt's account of where the run works and what reference material it was given. */
import type { RunInput } from '../run-inputs.js';
import type { Workplace } from '../workplace.js';
import { bulletList } from './markdown.js';

export function workplaceMarkdown(workplace: Workplace): string {
  const { repository, productFolder, workdir } = workplace;
  if (repository) {
    return [
      '## Where to work',
      `The current directory is a git worktree of the product's repository ${repository.path}, on the branch ` +
        `${repository.branch} (started from ${repository.base.slice(0, 12)}). Change the product here; ` +
        'what you change is committed on that branch when the run ends. Stay on that branch.',
      // A product that is a subfolder of its repository is pointed out.
      productFolder && productFolder !== workdir ? `The product's own folder is ${productFolder}.` : '',
    ]
      .filter(Boolean)
      .join('\n');
  }
  if (productFolder) {
    return [
      '## Where to work',
      `The product's folder is ${productFolder}; read it there. It is not a git repository, so write what you ` +
        'produce in the current directory and name those files in your answer.',
    ].join('\n');
  }
  return '';
}

export function inputsMarkdown(inputs: readonly RunInput[]): string {
  if (inputs.length === 0) return '';
  return ['## Reference material', bulletList(inputs.map((input) => `${input.name}: ${input.path}`))].join('\n');
}
