// The Kavorin web tool's page: choose the headphones you wear and FLAT or a
// model to experience, and see what the plug-in would do, computed by the
// plug-in's own code (core.js).
import { DESTINATION, IMPORTED, SOURCE, loadCore } from "./core.js";
import { drawGraph } from "./graph.js";
import { Picker, nameFromFile } from "./picker.js";
import { settings } from "./settings.js";
import { Store } from "./store.js";

const $ = (id) => document.getElementById(id);

export function formatDb(value, decimals) {
    const text = Math.abs(value).toFixed(decimals);
    // No "-0.00": a value that rounds to zero reads as zero.
    if (Number(text) === 0) return (0).toFixed(decimals);
    return (value < 0 ? "-" : "+") + text;
}

function measurementLine(m) {
    if (m.isFlat) return "Neutral reference";
    if (m.imported) return `Imported measurement (${m.formFactor})`;
    if (!m.measured) return "No measurement - correction off";
    return `Measured by ${m.measuredBy}`;
}

function measurementTooltip(m) {
    if (m.isFlat) return "FLAT is the neutral reference itself; it needs no measurement.";
    if (m.imported)
        return `${m.label}: your own ${m.formFactor} measurement, prepared as the catalogue's measurements were.`;
    if (!m.measured)
        return `${m.label} has no published measurement yet, so Kavorin applies no correction while it is chosen.`;
    const [dataset, revision] = m.datasetRevision.split("@");
    return `${m.label}: measured by ${m.measuredBy}; data from ${dataset}${
        revision ? ` at revision ${revision}` : " (revision not recorded)"
    }.`;
}

export class WebTool {
    constructor(core) {
        this.core = core;
        this.store = new Store();
        this.sampleRateHz = 48000;
        this.picker = new Picker(
            core,
            this.store,
            (side, index) => this.choose(side, index),
            (side, file, form, name) => this.importFile(side, file, form, name),
        );
        this.frequencies = { response: core.responseFrequenciesHz, preview: core.previewFrequenciesHz };

        const defaults = core.defaultPair();
        this.sourceIndex = defaults.source;
        this.destinationIndex = defaults.destination;
        // Imports kept from an earlier visit (refused values are dropped quietly).
        const imports = this.store.state.imports;
        for (const [side, key] of [
            [SOURCE, "source"],
            [DESTINATION, "destination"],
        ])
            if (imports[key]) core.restoreImport(side, imports[key]);
        this.restore(this.store.state.source, this.store.state.destination);
        this.restoreFromHash();

        $("choose-source").addEventListener("click", () => this.picker.open(SOURCE));
        $("choose-destination").addEventListener("click", () => this.picker.open(DESTINATION));
        $("sample-rate").addEventListener("change", (e) => {
            this.sampleRateHz = Number(e.target.value);
            this.update();
        });
        window.addEventListener("hashchange", () => {
            this.restoreFromHash();
            this.keepPair();
            this.update();
        });
        this.buildDownloads();
        // The frame's width is read when it changes, not on every update: reading
        // it after the page changed would force the browser to lay it out again.
        this.graphWidth = 0;
        new ResizeObserver((entries) => {
            this.graphWidth = entries[0].contentRect.width;
            this.drawGraph();
        }).observe($("graph-frame"));
    }

    /**
     * Restores a pair from model ids ("flat" for FLAT, "imported" for the
     * side's import); unknown ids keep what is there.
     */
    restore(sourceId, destinationId) {
        const s = sourceId ? this.core.indexForId(SOURCE, sourceId) : -1;
        if (s >= 0) this.sourceIndex = s;
        else if (sourceId === "imported" && this.core.hasImport(SOURCE)) this.sourceIndex = IMPORTED;
        if (destinationId === "flat") this.destinationIndex = 0;
        else if (destinationId === "imported" && this.core.hasImport(DESTINATION)) this.destinationIndex = IMPORTED;
        else {
            const d = destinationId ? this.core.indexForId(DESTINATION, destinationId) : -1;
            if (d >= 0) this.destinationIndex = d;
        }
    }

    restoreFromHash() {
        const params = new URLSearchParams(location.hash.slice(1));
        this.restore(params.get("source") ?? "", params.get("destination") ?? "");
    }

    choose(side, index) {
        // Catalogue models join the recent list; FLAT and imports do not.
        if (side === SOURCE) {
            this.sourceIndex = index;
            if (index !== IMPORTED) this.store.remember(true, this.core.model(SOURCE, index).id);
            $("choose-source").focus();
        } else {
            this.destinationIndex = index;
            if (index > 0) this.store.remember(false, this.core.model(DESTINATION, index).id);
            $("choose-destination").focus();
        }
        this.keepPair();
        this.update();
    }

    /** Makes a measurement file the side's model; resolves with null or the reason it was refused. */
    async importFile(side, file, form, name) {
        const bytes = new Uint8Array(await file.slice(0, this.core.maxImportBytes() + 1).arrayBuffer());
        const result = this.core.importMeasurement(side, bytes, form, name.trim() || nameFromFile(file.name));
        if (!result.ok) return result.error;
        this.store.keepImport(side === SOURCE, this.core.storedImport(side));
        this.choose(side, IMPORTED);
        return null;
    }

    /** One button per export format; the impulse response's names the rate it is made at. */
    buildDownloads() {
        this.downloadButtons = this.core.exportFormats().map((format) => {
            const b = document.createElement("button");
            b.type = "button";
            b.className = "download";
            b.dataset.format = format.name;
            b.addEventListener("click", () => this.download(format));
            return [format, b];
        });
        $("downloads").replaceChildren(...this.downloadButtons.map(([, b]) => b));
    }

    updateDownloads(correctionOff) {
        const rate = `${this.sampleRateHz / 1000} kHz`;
        for (const [format, b] of this.downloadButtons) {
            const description = format.description[0].toUpperCase() + format.description.slice(1);
            b.textContent = format.usesSampleRate ? `${description} (${rate} WAV)` : description;
            b.disabled = correctionOff;
        }
        $("downloads-off").hidden = !correctionOff;
    }

    /** Saves one format's file for the pair on screen, made in this page. */
    download(format) {
        const file = this.core.exportFile(this.sourceIndex, this.destinationIndex, format.index, this.sampleRateHz);
        if (!file.ok) return;
        const url = URL.createObjectURL(new Blob([file.bytes], { type: file.type }));
        const link = document.createElement("a");
        link.href = url;
        link.download = file.fileName;
        document.body.append(link);
        link.click();
        link.remove();
        // The browser has read the file once the click's download began; the
        // address is let go a little later so no browser loses it midway.
        setTimeout(() => URL.revokeObjectURL(url), 60000);
    }

    /** Keeps the pair for the next visit and in the address, so a link shows the same pair. */
    keepPair() {
        const idOf = (side, index) => {
            const m = this.core.model(side, index);
            return m.imported ? "imported" : m.isFlat ? "flat" : m.id;
        };
        const sourceId = idOf(SOURCE, this.sourceIndex);
        const destinationId = idOf(DESTINATION, this.destinationIndex);
        this.store.setPair(sourceId, destinationId);
        const hash = `#source=${encodeURIComponent(sourceId)}&destination=${encodeURIComponent(destinationId)}`;
        if (location.hash !== hash) history.replaceState(null, "", hash);
    }

    update() {
        const source = this.core.model(SOURCE, this.sourceIndex);
        const destination = this.core.model(DESTINATION, this.destinationIndex);

        this.correction = this.core.correct(this.sourceIndex, this.destinationIndex, this.sampleRateHz);
        const c = this.correction;

        $("source-name").textContent = source.label;
        $("destination-name").textContent = destination.isFlat ? "FLAT" : destination.label;
        for (const [id, model] of [
            ["source-info", source],
            ["destination-info", destination],
        ]) {
            const info = $(id);
            info.textContent = measurementLine(model);
            info.title = measurementTooltip(model);
            info.classList.toggle("warning", !model.measured);
        }

        const note = $("quality-note");
        note.textContent = c.qualityNote;
        note.classList.toggle("warning", !c.isSourceMeasured || !c.isDestinationMeasured);

        $("legend-source").classList.toggle("missing", !c.isSourceMeasured);
        $("legend-destination").classList.toggle("missing", !c.isDestinationMeasured);
        $("legend-destination-text").textContent = c.isFlat ? "FLAT" : "TARGET";

        $("peak").textContent = `${formatDb(c.peakDb, 2)} dB`;
        $("dip").textContent = `${formatDb(c.dipDb, 2)} dB`;
        $("attenuation").textContent = `${formatDb(-c.safetyAttenuationDb, 1)} dB`;
        $("rate-used").textContent =
            c.sampleRateHz === this.sampleRateHz ? "" : `predicted at ${c.sampleRateHz} Hz`;

        const gains = $("gains");
        gains.replaceChildren(
            ...Array.from(c.bandGainsDb, (gain, k) => {
                const li = document.createElement("li");
                const hz = document.createElement("span");
                hz.className = "band";
                hz.textContent = `${this.core.bandFrequenciesHz[k]} Hz`;
                const db = document.createElement("span");
                db.className = "gain";
                db.textContent = formatDb(gain, 2);
                li.append(hz, db);
                return li;
            }),
        );

        this.updateDownloads(!c.isSourceMeasured || !c.isDestinationMeasured);

        this.drawGraph();
        const svg = $("graph");
        svg.setAttribute(
            "aria-label",
            `Response of ${source.label} (red), ${destination.isFlat ? "FLAT" : destination.label} (orange) ` +
                `and the correction (green), 20 Hz to 20 kHz, plus or minus ${c.graphRangeDb} dB`,
        );
    }

    drawGraph() {
        if (!this.correction) return;
        if (this.graphWidth === 0) this.graphWidth = $("graph-frame").clientWidth;
        const width = Math.max(280, Math.floor(this.graphWidth));
        const height = Math.round(Math.min(320, Math.max(200, width * 0.42)));
        drawGraph($("graph"), this.correction, this.frequencies, width, height);
    }

    /**
     * Times recomputing a correction in this page: `batches` runs of `perBatch`
     * random pairs each (ten times as many for the core alone, which is
     * quicker than the browser's clock resolution), with the core alone and
     * with the whole update of the page.
     * Returns the median milliseconds per correction of each.
     */
    measureRecompute(batches = 101, perBatch = 20) {
        const pairs = () => [
            Math.floor(Math.random() * this.core.modelCount(SOURCE)),
            Math.floor(Math.random() * (this.core.modelCount(DESTINATION) + 1)),
        ];
        const median = (values) => values.sort((a, b) => a - b)[values.length >> 1];
        const time = (run, scale = 1) => {
            const perCorrection = [];
            const size = perBatch * scale;
            for (let b = 0; b < batches; ++b) {
                const chosen = Array.from({ length: size }, pairs);
                const start = performance.now();
                for (const [s, d] of chosen) run(s, d);
                perCorrection.push((performance.now() - start) / size);
            }
            return median(perCorrection);
        };
        const kept = [this.sourceIndex, this.destinationIndex];
        const coreMs = time((s, d) => this.core.correct(s, d, this.sampleRateHz), 10);
        const pageMs = time((s, d) => {
            this.sourceIndex = s;
            this.destinationIndex = d;
            this.update();
        });
        [this.sourceIndex, this.destinationIndex] = kept;
        this.update();
        return { coreMs, pageMs, batches, perBatch };
    }
}

function showSettings() {
    const site = $("site-link");
    site.href = settings.siteUrl;
    site.title = settings.siteName;
    $("version").textContent = `Kavorin ${settings.version}.`;
    if (settings.downloadUrl) {
        $("download-link").href = settings.downloadUrl;
        $("download").hidden = false;
    }
}

async function start() {
    showSettings();
    try {
        const core = await loadCore();
        const tool = new WebTool(core);
        tool.keepPair();
        tool.update();
        window.kavorinWebTool = tool;
        document.documentElement.dataset.state = "ready";
    } catch (error) {
        document.documentElement.dataset.state = "failed";
        $("load-error").hidden = false;
        $("load-error").textContent = `The web tool could not start in this browser: ${error}`;
        throw error;
    }
}

start();
