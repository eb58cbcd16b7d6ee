// A labelled password input of the vault's forms.

import type { InputHTMLAttributes } from 'react';

interface PasswordFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'type' | 'onChange'> {
  id: string;
  label: string;
  value: string;
  setValue(value: string): void;
}

export function PasswordField({ id, label, setValue, ...input }: PasswordFieldProps) {
  return (
    <>
      <label className="field-label" htmlFor={id}>
        {label}
      </label>
      <input
        id={id}
        className="text-field"
        type="password"
        maxLength={1024}
        required
        {...input}
        onChange={(event) => setValue(event.target.value)}
      />
    </>
  );
}
