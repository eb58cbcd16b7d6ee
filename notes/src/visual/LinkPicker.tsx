// The note and web link picker shown over the visual editor.

import { useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import type { Note } from '../model/types';
import { isPickableWebLink } from './markdownLinks';
import { noteOptions } from './pickerOptions';

export type PickerKind = 'note' | 'web';

export interface PickerPlacement {
  kind: PickerKind;
  from: number;
  to: number;
  typed: boolean;
  label: string;
  top: number;
  left: number;
}

export const PICKER_WIDTH = 320;
const WEB_ERROR = 'Enter a web address starting with https:// or mailto:';

interface LinkPickerProps {
  picker: PickerPlacement;
  notes: readonly Note[];
  /** The chosen title or address, or null when the picker was dismissed. */
  onFinish(result: string | null): void;
}

export function LinkPicker({ picker, notes, onFinish }: LinkPickerProps) {
  const note = picker.kind === 'note';
  const [text, setText] = useState(note ? picker.label : '');
  const [active, setActive] = useState(0);
  const [error, setError] = useState('');
  const input = useRef<HTMLInputElement>(null);
  const root = useRef<HTMLDivElement>(null);
  const options = note ? noteOptions(notes, text) : [];

  // Focused before the next paint: keys typed right after "[[" belong to the picker, even
  // where the engine paints late (a window without frames).
  useLayoutEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);

  const submitWeb = () => {
    const address = text.trim();
    if (isPickableWebLink(address)) onFinish(address);
    else setError(WEB_ERROR);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      if (!note) submitWeb();
      else if (options.length > 0) onFinish(options[Math.min(active, options.length - 1)].title);
    } else if (note && options.length > 0 && (event.key === 'ArrowDown' || event.key === 'ArrowUp')) {
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      setActive((current) => (current + step + options.length) % options.length);
    }
  };

  return (
    <div
      ref={root}
      className="link-picker"
      role="dialog"
      aria-label={note ? 'Link a note' : 'Add a web link'}
      style={{ top: picker.top, left: picker.left }}
      onKeyDown={(event) => {
        if (event.key !== 'Escape') return;
        event.preventDefault();
        event.stopPropagation();
        onFinish(null);
      }}
    >
      <input
        ref={input}
        className="link-picker-input"
        value={text}
        maxLength={note ? 200 : 2048}
        placeholder={note ? 'Find a note to link…' : 'https://'}
        aria-label={note ? 'Note to link' : 'Web address'}
        role={note ? 'combobox' : undefined}
        aria-controls={note ? 'link-picker-options' : undefined}
        aria-expanded={note ? options.length > 0 : undefined}
        aria-activedescendant={note && options.length > 0 ? `link-option-${active}` : undefined}
        onChange={(event) => {
          setText(event.target.value);
          setActive(0);
          setError('');
        }}
        onKeyDown={onKeyDown}
        onBlur={(event) => {
          const next = event.relatedTarget as Node | null;
          if (!next || !root.current?.contains(next)) onFinish(null);
        }}
      />
      {note &&
        (options.length > 0 ? (
          <ul id="link-picker-options" role="listbox" aria-label="Notes">
            {options.map((option, index) => (
              <li
                key={`${option.fresh ? 'new' : 'note'}:${option.title}`}
                id={`link-option-${index}`}
                role="option"
                aria-selected={index === active}
                className={index === active ? 'active' : undefined}
                onMouseDown={(event) => event.preventDefault()}
                onMouseEnter={() => setActive(index)}
                onClick={() => onFinish(option.title)}
              >
                <strong>{option.title}</strong>
                <small>{option.detail}</small>
              </li>
            ))}
          </ul>
        ) : (
          <p className="link-picker-empty">Type a note title.</p>
        ))}
      {!note && (
        <>
          {error && (
            <p className="error-message" role="alert">
              {error}
            </p>
          )}
          <div className="link-picker-actions">
            <button type="button" className="button primary" onClick={submitWeb}>
              Add link
            </button>
          </div>
        </>
      )}
    </div>
  );
}
