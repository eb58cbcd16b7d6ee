import { createRoot } from 'react-dom/client';

export function bootstrap(): void {
  const element = document.getElementById('root');
  if (!element) return;
  createRoot(element).render(<p>Vellumry</p>);
}
