// Value and date axes around a chart's plot area. The plot keeps its own coordinates (0,0 at the
// top left, `width` × `height`); the picture's view box leaves room for the labels and for the
// stroke of a line along the plot's edges.

/** A label at a position along its axis, in plot coordinates. */
export interface AxisLabel {
  at: number;
  text: string;
}

const MARGIN = { left: 64, right: 48, top: 10, bottom: 24 } as const;

export function chartViewBox(width: number, height: number): string {
  return `${-MARGIN.left} ${-MARGIN.top} ${width + MARGIN.left + MARGIN.right} ${height + MARGIN.top + MARGIN.bottom}`;
}

/** Labels for the values at the top, middle and bottom of a plot `height` tall showing bottom..top. */
export function valueLabels(bottom: number, top: number, height: number, format: (value: number) => string): AxisLabel[] {
  return [0, 0.5, 1].map((share) => ({ at: height * share, text: format(top - (top - bottom) * share) }));
}

/** At most `most` evenly spaced indices of `count` items, first and last included. */
export function spacedIndices(count: number, most = 4): number[] {
  if (count <= 0) return [];
  if (count <= most) return Array.from({ length: count }, (_, i) => i);
  return Array.from({ length: most }, (_, i) => Math.round((i * (count - 1)) / (most - 1)));
}

export function ChartAxes({ width, height, left, right = [], bottom }: {
  width: number;
  height: number;
  left: readonly AxisLabel[];
  right?: readonly AxisLabel[];
  bottom: readonly AxisLabel[];
}) {
  const anchor = (at: number) => (at <= width * 0.1 ? 'start' : at >= width * 0.9 ? 'end' : 'middle');
  return (
    <g className="chart-axes" aria-hidden="true">
      <line className="axis-line" x1={0} x2={0} y1={0} y2={height} />
      <line className="axis-line" x1={0} x2={width} y1={height} y2={height} />
      {left.map((label) => (
        <text key={`l${label.at}`} className="axis-label" x={-8} y={label.at} textAnchor="end" dominantBaseline="middle">
          {label.text}
        </text>
      ))}
      {right.map((label) => (
        <text key={`r${label.at}`} className="axis-label" x={width + 8} y={label.at} textAnchor="start" dominantBaseline="middle">
          {label.text}
        </text>
      ))}
      {bottom.map((label) => (
        <text key={`b${label.at}`} className="axis-label" x={label.at} y={height + 17} textAnchor={anchor(label.at)}>
          {label.text}
        </text>
      ))}
    </g>
  );
}
