// What the page remembers in this browser: the last pair, the last imported
// measurement of each side and the recently chosen models of each side, by model id (ids stay stable across catalogue
// versions, indices do not). The recent lists follow the plug-in window's
// rules: newest first, at most six, no id twice, FLAT never stored.
const KEY = "kavorin.webTool.v1";
export const MAX_RECENT = 6;

function clean(list) {
    const out = [];
    if (!Array.isArray(list)) return out;
    for (const item of list) {
        const id = typeof item === "string" ? item.trim() : "";
        if (id !== "" && !out.includes(id)) out.push(id);
        if (out.length === MAX_RECENT) break;
    }
    return out;
}

export class Store {
    constructor(storage = globalThis.localStorage) {
        this.storage = storage;
        this.state = { recentSource: [], recentTarget: [], source: "", destination: "", imports: {} };
        this.load();
    }

    load() {
        let saved = null;
        try {
            saved = JSON.parse(this.storage?.getItem(KEY) ?? "null");
        } catch {
            saved = null; // unreadable or blocked storage: start afresh
        }
        if (saved === null || typeof saved !== "object" || Array.isArray(saved)) return;
        this.state.recentSource = clean(saved.recentSource);
        this.state.recentTarget = clean(saved.recentTarget);
        this.state.source = typeof saved.source === "string" ? saved.source : "";
        this.state.destination = typeof saved.destination === "string" ? saved.destination : "";
        // Checked again by the core when restored.
        const imports = saved.imports;
        if (imports !== null && typeof imports === "object" && !Array.isArray(imports))
            this.state.imports = { source: imports.source ?? null, destination: imports.destination ?? null };
    }

    save() {
        try {
            this.storage?.setItem(KEY, JSON.stringify(this.state));
        } catch {
            // Private windows and full storage refuse; the page works on without memory.
        }
    }

    recent(isSource) {
        return isSource ? this.state.recentSource : this.state.recentTarget;
    }

    /** Moves a model id to the front of its side's list. */
    remember(isSource, id) {
        if (typeof id !== "string" || id === "") return;
        const list = this.recent(isSource).filter((x) => x !== id);
        list.unshift(id);
        list.length = Math.min(list.length, MAX_RECENT);
        if (isSource) this.state.recentSource = list;
        else this.state.recentTarget = list;
        this.save();
    }

    /** Keeps a side's imported measurement (its name, form and curve) for the next visit. */
    keepImport(isSource, stored) {
        this.state.imports = { ...this.state.imports, [isSource ? "source" : "destination"]: stored };
        this.save();
    }

    /** The pair on screen: a source id and a destination id ("flat" for FLAT). */
    setPair(sourceId, destinationId) {
        this.state.source = sourceId;
        this.state.destination = destinationId;
        this.save();
    }
}
