import type { ReactNode } from 'react';

interface IconButtonProps {
  label: string;
  /** A longer tooltip than the accessible name, such as one naming the shortcut. */
  tooltip?: string;
  children: ReactNode;
  onClick?(event: React.MouseEvent<HTMLButtonElement>): void;
  active?: boolean;
  disabled?: boolean;
  className?: string;
}

/** Every icon-only control: its label is its accessible name and, unless one is given, its tooltip. */
export function IconButton({ label, tooltip, children, onClick, active = false, disabled = false, className }: IconButtonProps) {
  const classes = ['icon-button', active ? 'active' : '', className ?? ''].filter(Boolean).join(' ');
  return (
    <button type="button" className={classes} title={tooltip ?? label} aria-label={label} onClick={onClick} disabled={disabled}>
      {children}
    </button>
  );
}
