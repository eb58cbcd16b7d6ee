// The "Forces" panel: four sliders that change the layout live; the settings are written
// only when a slider is let go.

import type { GraphPhysics } from './graphTypes';

const SLIDERS: { key: keyof GraphPhysics; label: string; min: number; max: number; step: number }[] = [
  { key: 'center', label: 'Center force', min: 0, max: 3, step: 0.05 },
  { key: 'repel', label: 'Repel force', min: 0, max: 3, step: 0.05 },
  { key: 'link', label: 'Link force', min: 0, max: 3, step: 0.05 },
  { key: 'distance', label: 'Link distance', min: 20, max: 300, step: 5 },
];

export interface GraphForcesProps {
  physics: GraphPhysics;
  onMove(physics: GraphPhysics): void;
  onCommit(): void;
  onReset(): void;
}

export function GraphForces({ physics, onMove, onCommit, onReset }: GraphForcesProps) {
  return (
    <div className="graph-physics-panel" role="group" aria-label="Graph physics">
      {SLIDERS.map(({ key, label, min, max, step }) => (
        <label key={key}>
          <span>
            {label}
            <output>{key === 'distance' ? `${physics[key]} px` : `${Math.round(physics[key] * 100)}%`}</output>
          </span>
          <input
            type="range"
            aria-label={label}
            min={min}
            max={max}
            step={step}
            value={physics[key]}
            onChange={(event) => onMove({ ...physics, [key]: Number(event.currentTarget.value) })}
            onPointerUp={onCommit}
            onKeyUp={onCommit}
            onBlur={onCommit}
          />
        </label>
      ))}
      <button type="button" className="button secondary" onClick={onReset}>
        Reset forces
      </button>
      <p>Changes apply live and stay on this device.</p>
    </div>
  );
}
