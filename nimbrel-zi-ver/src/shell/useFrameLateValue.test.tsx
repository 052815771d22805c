import { render } from '@testing-library/preact';
import { describe, expect, it } from 'vitest';
import { useFrameLateValue } from './useFrameLateValue';

function renderProbe(initial: string) {
  const seen: string[] = [];
  function Probe({ value }: { value: string }) {
    seen.push(useFrameLateValue(value));
    return null;
  }
  const view = render(<Probe value={initial} />);
  return { seen, change: (value: string) => view.rerender(<Probe value={value} />) };
}

describe('useFrameLateValue', () => {
  it('returns the old value in the render that brings a new one, and the new value after it', () => {
    const probe = renderProbe('a');
    probe.change('ab');
    expect(probe.seen).toEqual(['a', 'a', 'ab']);
  });

  it('settles on the last of several quick changes', () => {
    const probe = renderProbe('a');
    probe.change('ab');
    probe.change('abc');
    expect(probe.seen.at(-1)).toBe('abc');
  });
});
