import { ChevronRight } from 'lucide-react';
import type { ReactNode } from 'react';

interface SettingsRowProps {
  icon: ReactNode;
  title: string;
  small: string;
  onClick(): void;
  disabled?: boolean;
}

/** A settings row: icon, title, a small second line and a chevron. */
export function SettingsRow({ icon, title, small, onClick, disabled = false }: SettingsRowProps) {
  return (
    <button type="button" className="settings-row" onClick={onClick} disabled={disabled}>
      {icon}
      <span>
        {title}
        <small>{small}</small>
      </span>
      <ChevronRight size={15} />
    </button>
  );
}
