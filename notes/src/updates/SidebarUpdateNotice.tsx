// The sidebar's update notice.

import { ArrowDownToLine } from 'lucide-react';
import '../theme/updates.css';
import { downloadThenInstall, requestUpdateInstall, sidebarNoticeLabel } from './updateView';
import { useUpdateStatus } from './useUpdateStatus';
import { notebookBridge } from '../bridge/client';

export function SidebarUpdateNotice({ openSettings }: { openSettings(): void }) {
  const status = useUpdateStatus();
  const updates = notebookBridge()?.updates;
  const label = updates ? sidebarNoticeLabel(status) : null;
  if (!updates || !status || label === null) return null;
  const onClick = () => {
    if (status.phase === 'ready') {
      void requestUpdateInstall().catch(() => undefined);
    } else if (status.phase === 'available') {
      downloadThenInstall(updates, requestUpdateInstall).then(
        (answer) => {
          if (answer.phase !== 'ready') openSettings();
        },
        () => openSettings(),
      );
    } else {
      openSettings();
    }
  };
  return (
    <button type="button" className="desktop-update-notice" onClick={onClick}>
      <ArrowDownToLine size={16} aria-hidden="true" />
      <span>{label}</span>
    </button>
  );
}
