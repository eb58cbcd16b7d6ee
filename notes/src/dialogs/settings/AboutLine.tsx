// The product line at the foot of the settings, with the running version once the updater
// has answered it.

import { useEffect, useState } from 'react';
import { notebookBridge } from '../../bridge/client';

export const FALLBACK_VERSION = '1.3.3';

function useRunningVersion(): string {
  const [version, setVersion] = useState(FALLBACK_VERSION);
  useEffect(() => {
    let alive = true;
    const status = notebookBridge()?.updates?.status;
    if (!status) return;
    status().then(
      (answer) => {
        if (alive && typeof answer?.version === 'string' && answer.version !== '') setVersion(answer.version);
      },
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, []);
  return version;
}

export function AboutLine() {
  const version = useRunningVersion();
  return (
    <div className="about-line">
      <img src="./brand/vellumry-icon.svg" width={28} height={28} alt="" />
      <span>
        <strong>Vellumry</strong>
        <small>{version} · Your ideas, connected</small>
      </span>
      <span className="free-badge">Free, by design</span>
    </div>
  );
}
