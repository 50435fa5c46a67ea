// The correction graph as the plug-in window draws it: the same colours, the
// logarithmic 20 Hz - 20 kHz axis, the window's grid marks and its symmetric
// level range (which the core picks). Drawn as SVG at the width it is given,
// so it stays sharp and readable from a phone to a desktop.
const SVG = "http://www.w3.org/2000/svg";

export const COLOURS = {
    background: "#11151a",
    border: "#39424e",
    grid: "#2b323b",
    zeroLine: "#636f7c",
    muted: "#aab9c8",
    source: "#ff465b",
    destination: "#ffa64a",
    correction: "#5edc81",
};

const FREQUENCY_MARKS = [
    [20, "20"],
    [30, ""],
    [50, "50"],
    [100, "100"],
    [200, "200"],
    [500, "500"],
    [1000, "1k"],
    [2000, "2k"],
    [5000, "5k"],
    [10000, "10k"],
    [15000, ""],
    [20000, "20k"],
];

// Margins around the plot; the legend sits above the graph, in the page.
const MARGIN = { left: 42, right: 18, top: 14, bottom: 25 };

function element(name, attributes = {}, parent = null) {
    const e = document.createElementNS(SVG, name);
    for (const [key, value] of Object.entries(attributes)) e.setAttribute(key, String(value));
    if (parent) parent.appendChild(e);
    return e;
}

function polyline(points, colour, opacity, width, parent) {
    return element(
        "polyline",
        {
            points: points.map(([x, y]) => `${x.toFixed(1)},${y.toFixed(1)}`).join(" "),
            fill: "none",
            stroke: colour,
            "stroke-opacity": opacity,
            "stroke-width": width,
            "stroke-linejoin": "round",
            "stroke-linecap": "round",
        },
        parent,
    );
}

/**
 * Draws a correction (as KavorinCore.correct returns it) into an <svg>.
 * frequencies: { response: 121 Hz values, preview: 241 Hz values } from the core.
 */
export function drawGraph(svg, correction, frequencies, width, height) {
    svg.replaceChildren();
    svg.setAttribute("viewBox", `0 0 ${width} ${height}`);
    svg.setAttribute("width", width);
    svg.setAttribute("height", height);

    const plot = {
        left: MARGIN.left,
        top: MARGIN.top,
        width: Math.max(0, width - MARGIN.left - MARGIN.right),
        height: Math.max(0, height - MARGIN.top - MARGIN.bottom),
    };
    plot.bottom = plot.top + plot.height;
    const range = correction.graphRangeDb;

    const x = (hz) => plot.left + (plot.width * (Math.log10(hz) - Math.log10(20))) / 3;
    const y = (db) => {
        const clamped = Math.min(range, Math.max(-range, db));
        return plot.top + ((clamped - range) * plot.height) / (-2 * range);
    };

    element("rect", {
        x: 0.5,
        y: 0.5,
        width: width - 1,
        height: height - 1,
        rx: 8,
        fill: COLOURS.background,
        stroke: COLOURS.border,
    }, svg);

    const grid = element("g", { "font-size": 11, "aria-hidden": "true" }, svg);
    for (const level of [range, range / 2, 0, -range / 2, -range]) {
        const row = Math.round(y(level)) + 0.5;
        element("line", {
            x1: plot.left,
            x2: plot.left + plot.width,
            y1: row,
            y2: row,
            stroke: level === 0 ? COLOURS.zeroLine : COLOURS.grid,
        }, grid);
        const n = Math.round(level);
        const label = element("text", {
            x: 36,
            y: y(level),
            "text-anchor": "end",
            "dominant-baseline": "central",
            fill: COLOURS.muted,
            "fill-opacity": level === 0 ? 0.92 : 0.72,
        }, grid);
        label.textContent = n > 0 ? `+${n}` : `${n}`;
    }

    for (const [hz, text] of FREQUENCY_MARKS) {
        const column = Math.round(x(hz)) + 0.5;
        element("line", {
            x1: column,
            x2: column,
            y1: plot.top,
            y2: plot.bottom,
            stroke: COLOURS.grid,
            "stroke-opacity": text ? 0.95 : 0.55,
        }, grid);
        if (text) {
            const label = element("text", {
                x: x(hz),
                y: plot.bottom + 14,
                "text-anchor": "middle",
                fill: COLOURS.muted,
                "fill-opacity": 0.78,
            }, grid);
            label.textContent = text;
        }
    }

    // A model without a measurement has no curve: nothing is drawn for it.
    const curves = element("g", { "data-role": "curves" }, svg);
    const response = (levels) => Array.from(levels, (v, i) => [x(frequencies.response[i]), y(v)]);
    if (correction.isSourceMeasured)
        polyline(response(correction.sourceResponseDb), COLOURS.source, 0.92, 1.7, curves).dataset.curve = "source";
    if (correction.isDestinationMeasured)
        polyline(response(correction.targetResponseDb), COLOURS.destination, 0.92, 1.7, curves).dataset.curve =
            "destination";
    const corrected = Array.from(correction.correctionDb, (v, i) => [
        i === 0 ? plot.left : x(frequencies.preview[i]),
        y(v),
    ]);
    polyline(corrected, COLOURS.correction, 1, 2.5, curves).dataset.curve = "correction";
}
