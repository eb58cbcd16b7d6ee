// Keeps a failure in one area of the window inside that area: instead of the whole page
// going blank, the area shows a short sentence and a way on, and everything around it,
// the notebook's state and its pending saves included, carries on.

import { Component, type ErrorInfo, type ReactNode } from 'react';

interface AreaBoundaryProps {
  /** What the user reads in place of the failed area. */
  message: string;
  /** A way on besides trying again, such as closing the area. */
  leave?: { label: string; run(): void };
  /** Wraps the sentence (a dialog keeps its frame, for example). */
  frame?(content: ReactNode): ReactNode;
  /** A change of any of these shows the area again: another note, another dialog. */
  resetKeys?: readonly unknown[];
  className?: string;
  children: ReactNode;
}

interface AreaBoundaryState {
  failed: boolean;
  keys: readonly unknown[];
}

const sameKeys = (a: readonly unknown[], b: readonly unknown[]) =>
  a.length === b.length && a.every((key, index) => Object.is(key, b[index]));

export class AreaBoundary extends Component<AreaBoundaryProps, AreaBoundaryState> {
  override state: AreaBoundaryState = { failed: false, keys: this.props.resetKeys ?? [] };

  static getDerivedStateFromError(): Partial<AreaBoundaryState> {
    return { failed: true };
  }

  static getDerivedStateFromProps(props: AreaBoundaryProps, state: AreaBoundaryState): Partial<AreaBoundaryState> | null {
    const keys = props.resetKeys ?? [];
    if (sameKeys(keys, state.keys)) return null;
    return { failed: false, keys };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('An area of the window failed:', error, info.componentStack);
  }

  private retry = () => this.setState({ failed: false });

  override render(): ReactNode {
    const { message, leave, frame, className, children } = this.props;
    if (!this.state.failed) return children;
    const content = (
      <div className={['area-error', className].filter(Boolean).join(' ')} role="alert">
        <p>{message}</p>
        <div className="area-error-actions">
          <button type="button" className="button secondary" onClick={this.retry}>
            Try again
          </button>
          {leave && (
            <button type="button" className="button secondary" onClick={leave.run}>
              {leave.label}
            </button>
          )}
        </div>
      </div>
    );
    return frame ? frame(content) : content;
  }
}
