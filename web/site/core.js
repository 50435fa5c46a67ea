// The plug-in's own catalogue, search and correction code, compiled to
// WebAssembly (kavorin-core.wasm). This module only moves values in and out
// of it; every number the page shows comes from there.
import createKavorinCore from "./kavorin-core.js";

export const SOURCE = 0;
export const DESTINATION = 1;
/** The result index that stands for the side's imported measurement. */
export const IMPORTED = -100;

const FLAG_MEASURED = 1 << 0;
const FLAG_CONSUMER_CHECK = 1 << 1;
const FLAG_LISTENING_REFERENCE = 1 << 2;
const FLAG_FLAT = 1 << 3;
const FORM_FACTOR_SHIFT = 4;
const FLAG_SOURCE_MEASURED = 1 << 6;
const FLAG_DESTINATION_MEASURED = 1 << 7;
const FLAG_SOURCE_IMPORTED = 1 << 8;
const FLAG_DESTINATION_IMPORTED = 1 << 9;

const FORM_FACTORS = ["over-ear", "in-ear", "earbud"];

export class KavorinCore {
    constructor(module) {
        this.m = module;
        this.bandFrequenciesHz = this.#doubles(module._kv_band_frequencies(), 14);
        this.responseFrequenciesHz = this.#doubles(module._kv_response_frequencies(), 121);
        this.previewFrequenciesHz = this.#doubles(module._kv_preview_frequencies(), 241);
    }

    #doubles(pointer, count) {
        return Float64Array.from(this.m.HEAPF64.subarray(pointer >> 3, (pointer >> 3) + count));
    }

    #floats(pointer, count) {
        return Float32Array.from(this.m.HEAPF32.subarray(pointer >> 2, (pointer >> 2) + count));
    }

    #text(pointer) {
        return this.m.UTF8ToString(pointer);
    }

    /** Number of models on a side: 330 sources, 408 destinations (FLAT not counted). */
    modelCount(side) {
        return this.m._kv_model_count(side);
    }

    /** Index of a side's first model: 0 for sources, 1 for destinations (0 is FLAT). */
    firstModelIndex(side) {
        return this.m._kv_first_model_index(side);
    }

    /** The pair a new plug-in instance starts on. */
    defaultPair() {
        return { source: 0, destination: this.m._kv_default_destination() };
    }

    measuredCount(side) {
        return this.m._kv_measured_count(side);
    }

    /** Everything the page shows about one model (destination 0 is FLAT, IMPORTED the side's import). */
    model(side, index) {
        if (index === IMPORTED) return this.importedModel(side);
        const flags = this.m._kv_model_flags(side, index);
        return {
            side,
            index,
            id: this.#text(this.m._kv_model_id(side, index)),
            label: this.#text(this.m._kv_label(side, index)),
            brand: this.#text(this.m._kv_brand(side, index)),
            isFlat: (flags & FLAG_FLAT) !== 0,
            measured: (flags & FLAG_MEASURED) !== 0,
            consumerCheck: (flags & FLAG_CONSUMER_CHECK) !== 0,
            listeningReference: (flags & FLAG_LISTENING_REFERENCE) !== 0,
            formFactor: FORM_FACTORS[(flags >> FORM_FACTOR_SHIFT) & 3] ?? "over-ear",
            measuredBy: this.#text(this.m._kv_measured_by(side, index)),
            datasetRevision: this.#text(this.m._kv_dataset_revision(side, index)),
        };
    }

    /**
     * Makes a measurement file's bytes (a Uint8Array) the side's imported model,
     * prepared as the catalogue's records were. Returns { ok: true } or
     * { ok: false, error } with the one line that says why the file was refused;
     * a refused file leaves the side's previous import as it was.
     */
    importMeasurement(side, bytes, formFactor, name) {
        const m = this.m;
        const pointer = m._malloc(Math.max(1, bytes.length));
        try {
            m.HEAPU8.set(bytes, pointer);
            const ok = m.ccall(
                "kv_import",
                "number",
                ["number", "number", "number", "number", "string"],
                [side, pointer, bytes.length, formFactor, name],
            );
            return ok ? { ok: true } : { ok: false, error: this.#text(m._kv_import_error()) };
        } finally {
            m._free(pointer);
        }
    }

    /** What keeps an import across visits: its name, form and 121 curve values. */
    storedImport(side) {
        if (!this.m._kv_has_import(side)) return null;
        return {
            name: this.#text(this.m._kv_imported_name(side)),
            formFactor: this.m._kv_imported_form(side),
            responseDb: Array.from(this.#doubles(this.m._kv_imported_curve(side), 121)),
        };
    }

    /** Brings back an import kept by storedImport; false when the values are not an import. */
    restoreImport(side, stored) {
        const m = this.m;
        if (!stored || !Array.isArray(stored.responseDb) || stored.responseDb.length !== 121) return false;
        const pointer = m._malloc(121 * 8);
        try {
            m.HEAPF64.set(stored.responseDb.map(Number), pointer >> 3);
            return (
                m.ccall(
                    "kv_restore_import",
                    "number",
                    ["number", "string", "number", "number"],
                    [side, String(stored.name ?? ""), Number(stored.formFactor), pointer],
                ) === 1
            );
        } finally {
            m._free(pointer);
        }
    }

    /** Bytes of the largest measurement file an import reads. */
    maxImportBytes() {
        return this.m._kv_max_import_bytes();
    }

    hasImport(side) {
        return this.m._kv_has_import(side) === 1;
    }

    importedModel(side) {
        const form = this.m._kv_imported_form(side);
        return {
            side,
            index: IMPORTED,
            id: "",
            label: this.#text(this.m._kv_imported_name(side)),
            brand: "Imported",
            isFlat: false,
            imported: true,
            measured: true,
            consumerCheck: false,
            listeningReference: form !== 0,
            formFactor: FORM_FACTORS[form] ?? "over-ear",
            measuredBy: "",
            datasetRevision: "",
        };
    }

    /** Result index of a model id, or -1. */
    indexForId(side, id) {
        return this.m.ccall("kv_index_for_id", "number", ["number", "string"], [side, id]);
    }

    /** Brands as the picker's grid lists them. */
    brands(side) {
        return this.#text(this.m._kv_brands(side)).split("\n").filter((b) => b !== "");
    }

    /** The picker's search: ranked result indices for a text and an optional brand. */
    search(side, text, brand = "") {
        const count = this.m.ccall("kv_search", "number", ["number", "string", "string"], [side, text, brand]);
        const pointer = this.m._kv_search_results() >> 2;
        return Array.from(this.m.HEAP32.subarray(pointer, pointer + count));
    }

    /** The export formats, as `kavorin export` names them: { index, name, description, usesSampleRate }. */
    exportFormats() {
        const m = this.m;
        return Array.from({ length: m._kv_export_format_count() }, (_, index) => ({
            index,
            name: this.#text(m._kv_export_format_name(index)),
            description: this.#text(m._kv_export_format_description(index)),
            usesSampleRate: m._kv_export_uses_sample_rate(index) === 1,
        }));
    }

    /**
     * One format's file for a pair, made by the code behind `kavorin export`:
     * { ok: true, fileName, type, bytes (Uint8Array) }, or { ok: false, reason }
     * when there is nothing to export (a side without a measurement).
     */
    exportFile(sourceIndex, destinationIndex, format, sampleRateHz = 48000) {
        const m = this.m;
        const outcome = m._kv_export(sourceIndex, destinationIndex, format, sampleRateHz);
        if (outcome !== 0) return { ok: false, reason: EXPORT_REFUSALS[outcome] ?? "refused" };
        const pointer = m._kv_export_bytes();
        const bytes = m.HEAPU8.slice(pointer, pointer + m._kv_export_size());
        const fileName = this.#text(m._kv_export_file_name());
        const extension = fileName.slice(fileName.lastIndexOf("."));
        return { ok: true, fileName, type: EXPORT_TYPES[extension] ?? "application/octet-stream", bytes };
    }

    /** The correction the plug-in computes for a pair at a host sample rate. */
    correct(sourceIndex, destinationIndex, sampleRateHz = 48000) {
        const m = this.m;
        m._kv_correct(sourceIndex, destinationIndex, sampleRateHz);
        const flags = m._kv_preview_flags();
        return {
            sourceIndex,
            destinationIndex,
            sampleRateHz: m._kv_preview_sample_rate(),
            bandGainsDb: this.#floats(m._kv_preview_gains(), 14),
            correctionDb: this.#floats(m._kv_preview_correction(), 241),
            sourceResponseDb: this.#floats(m._kv_preview_source_response(), 121),
            targetResponseDb: this.#floats(m._kv_preview_target_response(), 121),
            peakDb: m._kv_preview_peak(),
            dipDb: m._kv_preview_dip(),
            safetyAttenuationDb: m._kv_preview_attenuation(),
            isFlat: (flags & FLAG_FLAT) !== 0,
            isListeningReference: (flags & FLAG_LISTENING_REFERENCE) !== 0,
            isConsumerCheck: (flags & FLAG_CONSUMER_CHECK) !== 0,
            isSourceMeasured: (flags & FLAG_SOURCE_MEASURED) !== 0,
            isDestinationMeasured: (flags & FLAG_DESTINATION_MEASURED) !== 0,
            isSourceImported: (flags & FLAG_SOURCE_IMPORTED) !== 0,
            isDestinationImported: (flags & FLAG_DESTINATION_IMPORTED) !== 0,
            qualityNote: this.#text(m._kv_preview_quality_note()),
            graphRangeDb: m._kv_preview_graph_range(),
        };
    }
}

const EXPORT_TYPES = { ".conf": "text/plain", ".txt": "text/plain", ".json": "application/json", ".wav": "audio/wav" };
const EXPORT_REFUSALS = ["", "correction off", "sample rate out of range", "unknown format"];

export async function loadCore() {
    return new KavorinCore(await createKavorinCore());
}
