// The notebook window's own title bar: product name, current title and the window buttons.

import { useEffect, useRef, useState, type ReactNode } from 'react';
import '../theme/window-chrome.css';
import { TitleBarUpdateNotice } from '../updates/TitleBarUpdateNotice';
import { downloadThenInstall, requestUpdateInstall } from '../updates/updateView';
import { useUpdateStatus } from '../updates/useUpdateStatus';
import { shownTitle } from './windowTitle';
import { notebookBridge } from '../bridge/client';

export type TitleBarAction = 'minimize' | 'maximize' | 'close' | 'update' | 'install';

export function runTitleBarAction(action: TitleBarAction): void {
  const api = notebookBridge();
  const ignore = () => undefined;
  switch (action) {
    case 'minimize':
      api?.windowControls?.minimize().catch(ignore);
      break;
    case 'maximize':
      api?.windowControls?.toggleMaximize().catch(ignore);
      break;
    case 'close':
      api?.windowControls?.close().catch(ignore);
      break;
    case 'update': {
      const updates = api?.updates;
      if (updates) downloadThenInstall(updates, requestUpdateInstall).catch(ignore);
      break;
    }
    case 'install':
      requestUpdateInstall().catch(ignore);
      break;
  }
}

function isModalOpen(): boolean {
  try {
    return document.querySelector('dialog:modal') !== null;
  } catch {
    return Array.from(document.querySelectorAll('dialog[open]')).some((dialog) => dialog.matches(':modal'));
  }
}

/** One of the window's buttons; its children draw the icon. */
function WindowButton({
  action,
  label,
  className,
  children,
}: {
  action: TitleBarAction;
  label: string;
  className?: string;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      tabIndex={-1}
      className={className}
      aria-label={label}
      title={label}
      data-action={action}
      onClick={() => runTitleBarAction(action)}
    >
      <svg viewBox="0 0 10 10" width="10" height="10" aria-hidden="true" fill="none" stroke="currentColor">
        {children}
      </svg>
    </button>
  );
}

export function TitleBar({ updates = true }: { updates?: boolean }) {
  const [title, setTitle] = useState(document.title);
  const [focused, setFocused] = useState(document.hasFocus());
  const [maximized, setMaximized] = useState(false);
  const bar = useRef<HTMLElement>(null);
  const controls = notebookBridge()?.windowControls;

  useEffect(() => {
    const sync = () => setTitle(document.title);
    const observer = new MutationObserver(sync);
    const titleElement = document.querySelector('title');
    if (titleElement) observer.observe(titleElement, { childList: true, characterData: true, subtree: true });
    observer.observe(document.head, { childList: true });
    sync();
    const onFocus = () => setFocused(true);
    const onBlur = () => setFocused(false);
    window.addEventListener('focus', onFocus);
    window.addEventListener('blur', onBlur);
    // While a modal dialog makes the page inert, the bar's buttons still answer clicks.
    const onClick = (event: MouseEvent) => {
      if (!isModalOpen() || !bar.current) return;
      for (const button of bar.current.querySelectorAll<HTMLButtonElement>('button[data-action]')) {
        const box = button.getBoundingClientRect();
        if (event.clientX >= box.left && event.clientX < box.right && event.clientY >= box.top && event.clientY < box.bottom) {
          event.preventDefault();
          event.stopImmediatePropagation();
          runTitleBarAction(button.dataset.action as TitleBarAction);
          return;
        }
      }
    };
    window.addEventListener('click', onClick, true);
    let alive = true;
    controls?.maximized().then(
      (state) => {
        if (alive) setMaximized(state);
      },
      () => undefined,
    );
    const stop = controls?.onMaximized((state) => setMaximized(state));
    return () => {
      alive = false;
      observer.disconnect();
      window.removeEventListener('focus', onFocus);
      window.removeEventListener('blur', onBlur);
      window.removeEventListener('click', onClick, true);
      stop?.();
    };
  }, [controls]);

  const shown = shownTitle(title);
  const updateStatus = useUpdateStatus();
  return (
    <header ref={bar} className={`window-titlebar${focused ? '' : ' inactive'}`} aria-label="Window title">
      <img src="./brand/vellumry-icon.svg" width={16} height={16} alt="" />
      <span className="window-title">
        <b>Vellumry</b>
        {shown !== '' && shown !== 'Vellumry' && (
          <>
            <span aria-hidden="true"> · </span>
            {shown}
          </>
        )}
      </span>
      {updates && <TitleBarUpdateNotice status={updateStatus} run={runTitleBarAction} />}
      {controls && (
        <div className="window-controls">
          <WindowButton action="minimize" label="Minimize">
            <path d="M0 5.5h10" />
          </WindowButton>
          <WindowButton action="maximize" label={maximized ? 'Restore' : 'Maximize'}>
            {maximized ? (
              <>
                <path d="M2.5 2.5V.5h7v7h-2" />
                <rect x=".5" y="2.5" width="7" height="7" />
              </>
            ) : (
              <rect x=".5" y=".5" width="9" height="9" />
            )}
          </WindowButton>
          <WindowButton action="close" label="Close" className="close">
            <path d="M.5.5l9 9M9.5.5l-9 9" />
          </WindowButton>
        </div>
      )}
    </header>
  );
}
