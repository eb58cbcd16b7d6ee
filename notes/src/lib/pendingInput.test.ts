import { describe, expect, it, vi } from 'vitest';
import { flushEditorInput, takeInputOnFlush } from './pendingInput';

describe('pending editor input', () => {
  it('is taken in through the view reader each editor library names, while the editor is mounted', () => {
    const target = new EventTarget();
    const source = { observer: { flush: vi.fn() } };
    const visual = { domObserver: { flush: vi.fn() } };
    const stopSource = takeInputOnFlush(() => source, 'observer', target);
    const stopVisual = takeInputOnFlush(() => visual, 'domObserver', target);
    flushEditorInput(target);
    expect(source.observer.flush).toHaveBeenCalledTimes(1);
    expect(visual.domObserver.flush).toHaveBeenCalledTimes(1);
    stopSource();
    stopVisual();
    flushEditorInput(target);
    expect(source.observer.flush).toHaveBeenCalledTimes(1);
  });

  it('asks nothing of a view without that reader, of none, or of one whose reader fails', () => {
    const target = new EventTarget();
    const failing = {
      observer: {
        flush: () => {
          throw new Error('destroyed');
        },
      },
    };
    for (const view of [null, {}, { observer: 3 }, { observer: { flush: 'no' } }, failing]) {
      const stop = takeInputOnFlush(() => view, 'observer', target);
      expect(() => flushEditorInput(target)).not.toThrow();
      stop();
    }
  });
});
