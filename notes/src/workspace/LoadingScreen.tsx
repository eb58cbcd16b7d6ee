import { LoaderCircle } from 'lucide-react';
import '../theme/loading.css';

/** Shown until the notebook is loaded, or with the reason it could not be. */
export function LoadingScreen({ error }: { error: string }) {
  return (
    <main className="loading-screen">
      <img src="./brand/vellumry-icon.svg" width={48} alt="" />
      <h1>Vellumry</h1>
      {error ? (
        <>
          <p role="alert">{error}</p>
          <button type="button" className="button primary" onClick={() => window.location.reload()}>
            Try again
          </button>
        </>
      ) : (
        <p>
          <LoaderCircle size={16} className="spin" /> Opening your space…
        </p>
      )}
    </main>
  );
}
