import { useEffect, useState, type ReactNode } from 'react';

// Shows the placeholder for one turn before the children, so that taking a long note's read
// page down and building the visual editor's first stretch are two turns, not one.
export function AfterOneTurn({ placeholder, children }: { placeholder: ReactNode; children: ReactNode }) {
  const [ready, setReady] = useState(false);
  useEffect(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => setReady(true);
    channel.port2.postMessage(null);
    return () => channel.port1.close();
  }, []);
  return ready ? children : placeholder;
}
