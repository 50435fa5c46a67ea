// The model picker, with the plug-in window's rules: browse a grid of
// manufacturers, narrow to one, or type words (every word must occur, labels
// that start with the whole text first; the core ranks). Recent choices
// of the side come first; the destination picker offers FLAT.
//
// Keyboard: type to search, Up/Down move through the results, Return chooses
// the highlighted result (the first when none is), Escape closes.
import { IMPORTED, SOURCE } from "./core.js";

const GENERAL_PLACEHOLDER = "Search a brand or model - HD 600, Sony, K371...";
const CONSUMER_CHECK_INFO =
    "Use this target to check how your mix may translate to a common consumer listening device. " +
    "In-ear fit, ear tips, seal, ANC, adaptive processing, and device DSP can change the actual response. " +
    "Use this simulation as a practical listening reference, not as an exact reproduction.";

/** The name an import gets by default, as the plug-in names one: the file's name without its last extension. */
export function nameFromFile(fileName) {
    return fileName.replace(/(.)\.[^.]*$/, "$1");
}

export class Picker {
    /**
     * core: KavorinCore; store: Store (recent ids);
     * onChoose(side, index): called with the chosen result index (destination 0 is FLAT).
     * onImport(side, file, form, name): makes a measurement file the side's model;
     * resolves with null, or with the one line that says why the file was refused.
     */
    constructor(core, store, onChoose, onImport) {
        this.core = core;
        this.store = store;
        this.onChoose = onChoose;
        this.onImport = onImport;
        this.side = SOURCE;
        this.brand = "";
        this.results = [];
        this.active = -1;

        const $ = (id) => document.getElementById(id);
        this.dialog = $("picker");
        this.kind = $("picker-kind");
        this.title = $("picker-title");
        this.search = $("picker-search");
        this.flat = $("picker-flat");
        this.back = $("picker-back");
        this.summary = $("picker-summary");
        this.caption = $("picker-caption");
        this.brandGrid = $("picker-brands");
        this.list = $("picker-results");
        this.empty = $("picker-empty");
        this.recentStrip = $("picker-recent");
        this.importOpen = $("picker-import-open");
        this.importForm = $("picker-import");
        this.importFile = $("import-file");
        this.importName = $("import-name");
        this.importError = $("import-error");

        $("picker-close").addEventListener("click", () => this.close());
        this.flat.addEventListener("click", () => this.choose(0));
        this.back.addEventListener("click", () => this.goBack());
        this.search.addEventListener("input", () => this.update());
        this.search.addEventListener("keydown", (e) => this.onKey(e));
        this.list.addEventListener("click", (e) => {
            const row = e.target.closest("[data-index]");
            if (row) this.choose(Number(row.dataset.index));
        });
        this.brandGrid.addEventListener("click", (e) => {
            const cell = e.target.closest("[data-brand]");
            if (cell) this.chooseBrand(cell.dataset.brand);
        });
        this.recentStrip.addEventListener("click", (e) => {
            const item = e.target.closest("[data-index]");
            if (item) this.choose(Number(item.dataset.index));
        });
        this.importOpen.addEventListener("click", () => this.showImport(true));
        $("import-cancel").addEventListener("click", () => this.showImport(false));
        this.importFile.addEventListener("change", () => {
            const file = this.importFile.files[0];
            // The name defaults to the file's name without its extension.
            if (file) this.importName.value = nameFromFile(file.name);
            this.importError.textContent = "";
        });
        this.importForm.addEventListener("submit", (e) => {
            e.preventDefault();
            this.submitImport();
        });
        this.importForm.addEventListener("keydown", (e) => {
            if (e.key === "Escape") {
                e.preventDefault();
                this.showImport(false);
            }
        });
        // A click on the backdrop (outside the panel) closes, as CLOSE does.
        this.dialog.addEventListener("click", (e) => {
            if (e.target === this.dialog) this.close();
        });
    }

    get isSource() {
        return this.side === SOURCE;
    }

    open(side) {
        this.side = side;
        this.brand = "";
        this.search.value = "";
        this.search.placeholder = GENERAL_PLACEHOLDER;
        this.kind.textContent = this.isSource ? "MY HEADPHONES" : "HEADPHONES TO EXPERIENCE";
        this.title.textContent = this.isSource
            ? "Find the headphones you are wearing"
            : "Choose FLAT or find a target model";
        this.flat.hidden = this.isSource;
        this.showImport(false);
        this.importForm.reset();
        this.importError.textContent = "";
        this.refreshRecent();
        this.update();
        if (!this.dialog.open) this.dialog.showModal();
        this.search.focus();
    }

    close() {
        if (this.dialog.open) this.dialog.close();
    }

    choose(index) {
        this.close();
        this.onChoose(this.side, index);
    }

    /** Shows the import form in place of the lists, or the lists again. */
    showImport(shown) {
        this.importForm.hidden = !shown;
        this.importOpen.hidden = shown;
        this.importOpen.setAttribute("aria-expanded", String(shown));
        this.dialog.classList.toggle("importing", shown);
        if (shown) this.importFile.focus();
        else if (this.dialog.open) this.search.focus();
    }

    async submitImport() {
        const file = this.importFile.files[0];
        if (!file) {
            this.importError.textContent = "Choose a measurement file first.";
            this.importFile.focus();
            return;
        }
        const form = Number(this.importForm.elements["import-form"].value);
        const error = await this.onImport(this.side, file, form, this.importName.value);
        if (error) {
            // Nothing changes; one line says why, in the words the plug-in uses.
            this.importError.textContent = `Cannot use ${file.name}: ${error}`;
            return;
        }
        this.close();
    }

    chooseBrand(brand) {
        this.brand = brand;
        this.search.value = "";
        this.search.placeholder = `Search ${brand} models...`;
        this.update();
        this.search.focus();
    }

    goBack() {
        this.brand = "";
        this.search.value = "";
        this.search.placeholder = GENERAL_PLACEHOLDER;
        this.update();
        this.search.focus();
    }

    onKey(e) {
        if (e.key === "ArrowDown" || e.key === "ArrowUp") {
            if (this.results.length === 0 || this.list.hidden) return;
            e.preventDefault();
            const step = e.key === "ArrowDown" ? 1 : -1;
            const next = this.active < 0 ? (step > 0 ? 0 : this.results.length - 1) : this.active + step;
            this.setActive(Math.max(0, Math.min(this.results.length - 1, next)));
        } else if (e.key === "Enter") {
            if (this.results.length === 0 || this.list.hidden) return;
            e.preventDefault();
            this.choose(this.results[Math.max(0, this.active)]);
        } else if (e.key === "Escape") {
            // A search field would only clear its text; Escape closes the picker, as in the window.
            e.preventDefault();
            this.close();
        }
    }

    setActive(row) {
        const previous = this.list.querySelector("[aria-selected=true]");
        if (previous) previous.setAttribute("aria-selected", "false");
        this.active = row;
        const item = row >= 0 ? this.list.children[row] : null;
        if (item) {
            item.setAttribute("aria-selected", "true");
            item.scrollIntoView({ block: "nearest" });
            this.search.setAttribute("aria-activedescendant", item.id);
        } else {
            this.search.removeAttribute("aria-activedescendant");
        }
    }

    refreshRecent() {
        // The side's imported measurement leads, so it can be chosen again
        // after another model without reading its file once more.
        const items = this.core.hasImport(this.side) ? [this.core.model(this.side, IMPORTED)] : [];
        for (const id of this.store.recent(this.isSource)) {
            const index = this.core.indexForId(this.side, id);
            if (index >= 0) items.push(this.core.model(this.side, index));
        }
        this.recentStrip.replaceChildren(
            ...items.map((m) => {
                const b = document.createElement("button");
                b.type = "button";
                b.className = m.imported ? "recent-item imported" : "recent-item";
                b.dataset.index = m.index;
                b.textContent = m.label;
                if (m.imported) b.title = `Your imported ${m.formFactor} measurement`;
                return b;
            }),
        );
        this.recentStrip.hidden = items.length === 0;
    }

    update() {
        const query = this.search.value.trim();
        const brandView = query === "" && this.brand === "";

        this.back.hidden = brandView;
        this.caption.textContent = brandView ? "BROWSE BY BRAND" : "MATCHING MODELS";
        this.brandGrid.hidden = !brandView;

        if (brandView) {
            const brands = this.core.brands(this.side);
            this.brandGrid.replaceChildren(
                ...brands.map((brand) => {
                    const b = document.createElement("button");
                    b.type = "button";
                    b.dataset.brand = brand;
                    b.textContent = brand;
                    return b;
                }),
            );
            const total = this.core.modelCount(this.side);
            const measured = this.core.measuredCount(this.side);
            let summary = this.isSource ? `${measured} verified over-ear models` : `${total} target models`;
            if (total > measured) summary += ` | ${total - measured} without data`;
            summary += ` | ${brands.length} manufacturers`;
            this.summary.textContent = summary;
            this.results = [];
            this.list.hidden = true;
            this.empty.hidden = true;
            this.search.setAttribute("aria-expanded", "false");
            this.setActive(-1);
            return;
        }

        this.results = this.core.search(this.side, this.search.value, this.brand);
        this.summary.textContent = `${this.brand ? `${this.brand} | ` : ""}${this.results.length} matching models`;
        this.list.replaceChildren(...this.results.map((index, row) => this.row(index, row)));
        this.list.hidden = this.results.length === 0;
        this.empty.hidden = this.results.length !== 0;
        this.search.setAttribute("aria-expanded", String(this.results.length !== 0));
        this.active = -1;
        this.setActive(-1);
        this.list.scrollTop = 0;
    }

    row(index, row) {
        const m = this.core.model(this.side, index);
        const li = document.createElement("li");
        li.id = `picker-result-${row}`;
        li.setAttribute("role", "option");
        li.setAttribute("aria-selected", "false");
        li.dataset.index = index;
        if (!m.measured) li.classList.add("unmeasured");

        const label = document.createElement("span");
        label.className = "label";
        label.textContent = m.label;
        li.append(label);

        if (!m.measured) {
            const missing = document.createElement("span");
            missing.className = "no-data";
            missing.textContent = "no data";
            li.append(missing);
        }

        const tag = document.createElement("span");
        if (!this.isSource && m.consumerCheck) {
            tag.className = "tag consumer-check";
            tag.textContent = "CONSUMER CHECK";
            tag.title = CONSUMER_CHECK_INFO;
        } else {
            tag.className = "tag";
            tag.textContent = m.brand;
        }
        li.append(tag);
        return li;
    }
}
