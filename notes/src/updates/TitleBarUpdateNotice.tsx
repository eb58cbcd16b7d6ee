// The title bar's update button: shown while an update is offered, downloading, ready or
// installing.

import { ArrowDownToLine } from 'lucide-react';
import type { UpdateStatus } from '../bridge/types';
import { titleBarNotice } from './updateView';
import { notebookBridge } from '../bridge/client';

export function TitleBarUpdateNotice({ status, run }: { status: UpdateStatus | null; run(action: 'update' | 'install'): void }) {
  const notice = notebookBridge()?.updates ? titleBarNotice(status) : null;
  if (!notice) return null;
  const action = notice.action;
  return (
    <button
      type="button"
      className={`window-update ${notice.phase}`}
      aria-label={notice.label}
      title={notice.label}
      disabled={action === null}
      data-action={action ?? undefined}
      onClick={() => action && run(action)}
    >
      <ArrowDownToLine size={15} strokeWidth={2.25} aria-hidden="true" />
      {notice.phase === 'downloading' && <span>{status?.progress}%</span>}
    </button>
  );
}
