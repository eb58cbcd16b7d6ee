import type { ReactNode } from 'react';

interface IconButtonProps {
  label: string;
  children: ReactNode;
  onClick?(event: React.MouseEvent<HTMLButtonElement>): void;
  active?: boolean;
  disabled?: boolean;
  className?: string;
}

/** Every icon-only control: its label is both its tooltip and its accessible name. */
export function IconButton({ label, children, onClick, active = false, disabled = false, className }: IconButtonProps) {
  const classes = ['icon-button', active ? 'active' : '', className ?? ''].filter(Boolean).join(' ');
  return (
    <button type="button" className={classes} title={label} aria-label={label} onClick={onClick} disabled={disabled}>
      {children}
    </button>
  );
}
