// The web tool in headless Chromium, on a loopback server, against the
// command-line tool: the page must show what the plug-in computes.
import assert from "node:assert/strict";
import { mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import {
    checkPrerequisites,
    fixturesDir,
    kavorin,
    kavorinFailure,
    launchBrowser,
    openTool,
    outputDir,
    startServer,
} from "./support.js";

let server;
let browser;

before(async () => {
    checkPrerequisites();
    await mkdir(outputDir, { recursive: true });
    server = await startServer();
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    await server?.stop();
});

/** What the page shows for the pair on screen, read from its text. */
async function shownFigures(page) {
    return page.evaluate(() => {
        const number = (text) => Number(text.replace(/ dB$/, ""));
        const $ = (id) => document.getElementById(id);
        return {
            hash: location.hash,
            source: $("source-name").textContent,
            destination: $("destination-name").textContent,
            gains: Array.from(document.querySelectorAll("#gains .gain"), (e) => number(e.textContent)),
            peak: number($("peak").textContent),
            dip: number($("dip").textContent),
            gainApplied: number($("attenuation").textContent),
            note: $("quality-note").textContent,
        };
    });
}

/** What the tool prints for a pair, named by host parameter numbers. */
async function toolFigures(sourceIndex, destinationIndex) {
    return JSON.parse(await kavorin("correction", `#${sourceIndex}`, `#${destinationIndex}`, "--json"));
}

function assertSameFigures(shown, tool, what) {
    assert.equal(shown.source, tool.source.name, what);
    assert.equal(shown.destination, tool.destination.index === 0 ? "FLAT" : tool.destination.name, what);
    assert.deepEqual(
        shown.gains,
        tool.bands.map((b) => b.gainDb),
        `${what}: band gains`,
    );
    assert.equal(shown.peak, tool.peakDb, `${what}: peak`);
    assert.equal(shown.dip, tool.dipDb, `${what}: dip`);
    assert.equal(shown.gainApplied, -tool.safetyAttenuationDb, `${what}: safety attenuation`);
    assert.equal(shown.note, tool.qualityNote, `${what}: quality note`);
}

/** Clicks a format's download button and resolves with the file's name and bytes. */
async function downloadThroughPage(page, format) {
    const [download] = await Promise.all([
        page.waitForEvent("download"),
        page.click(`#downloads button[data-format=${format}]`),
    ]);
    return { name: download.suggestedFilename(), bytes: await readFile(await download.path()) };
}

/** Picks the result row with exactly this label in the open picker. */
async function pickRow(page, label) {
    await page.locator("#picker-results .label").getByText(label, { exact: true }).click();
    await page.waitForSelector("#picker", { state: "hidden" });
}

describe("choosing a pair", () => {
    test("typing hd 600 and choosing a destination shows what kavorin correction prints", async () => {
        const { context, page, problems } = await openTool(browser, server.url);
        try {
            await page.click("#choose-source");
            await page.locator("#picker-search").pressSequentially("hd 600");
            await page.waitForSelector("#picker-results li");
            assert.deepEqual(await page.locator("#picker-results .label").allTextContents(), ["Sennheiser HD 600"]);
            assert.equal(await page.textContent("#picker-summary"), "1 matching models");
            await pickRow(page, "Sennheiser HD 600");
            await page.waitForFunction(() => document.getElementById("source-name").textContent === "Sennheiser HD 600");

            await page.click("#choose-destination");
            await page.locator("#picker-search").pressSequentially("airpods pro");
            await page.waitForSelector("#picker-results li");
            // A consumer-check target says so in its row, as in the window.
            const row = page.locator("#picker-results li", { hasText: "Apple AirPods Pro 2" });
            assert.equal(await row.locator(".tag").textContent(), "CONSUMER CHECK");
            await pickRow(page, "Apple AirPods Pro 2");
            await page.waitForFunction(() => document.getElementById("destination-name").textContent === "Apple AirPods Pro 2");

            const shown = await shownFigures(page);
            const tool = JSON.parse(await kavorin("correction", "Sennheiser HD 600", "Apple AirPods Pro 2", "--json"));
            assertSameFigures(shown, tool, "HD 600 -> AirPods Pro 2");
            assert.equal(shown.hash, `#source=${tool.source.id}&destination=${tool.destination.id}`);
            assert.deepEqual(problems, []);
        } finally {
            await context.close();
        }
    });

    test("the keyboard alone chooses models, and Escape closes without a change", async () => {
        const { context, page, problems } = await openTool(browser, server.url);
        try {
            // Tab from the top of the page reaches the source button.
            for (let i = 0; i < 10 && (await page.evaluate(() => document.activeElement?.id)) !== "choose-source"; ++i)
                await page.keyboard.press("Tab");
            assert.equal(await page.evaluate(() => document.activeElement?.id), "choose-source");
            await page.keyboard.press("Enter");
            await page.waitForSelector("#picker[open]");
            assert.equal(await page.evaluate(() => document.activeElement?.id), "picker-search");
            await page.keyboard.type("sony 1000");
            await page.waitForSelector("#picker-results li");
            assert.deepEqual(await page.locator("#picker-results .label").allTextContents(), [
                "Sony MDR-1000X",
                "Sony WH-1000XM2",
                "Sony WH-1000XM3",
                "Sony WH-1000XM4",
                "Sony WH-1000XM5",
            ]);
            await page.keyboard.press("ArrowDown");
            await page.keyboard.press("ArrowDown");
            await page.keyboard.press("ArrowDown");
            await page.keyboard.press("ArrowUp");
            assert.equal(await page.textContent("#picker-results [aria-selected=true] .label"), "Sony WH-1000XM2");
            await page.keyboard.press("Enter");
            await page.waitForSelector("#picker", { state: "hidden" });
            assert.equal(await page.textContent("#source-name"), "Sony WH-1000XM2");
            assert.equal(await page.evaluate(() => document.activeElement?.id), "choose-source");

            // Return with no row highlighted takes the first; FLAT is a button of its own.
            await page.click("#choose-destination");
            await page.keyboard.type("k371");
            await page.waitForSelector("#picker-results li");
            await page.keyboard.press("Enter");
            await page.waitForSelector("#picker", { state: "hidden" });
            assert.equal(await page.textContent("#destination-name"), "AKG K371");

            await page.click("#choose-destination");
            await page.keyboard.type("hd 650");
            await page.keyboard.press("Escape");
            await page.waitForSelector("#picker", { state: "hidden" });
            assert.equal(await page.textContent("#destination-name"), "AKG K371");

            await page.click("#choose-destination");
            await page.click("#picker-flat");
            await page.waitForSelector("#picker", { state: "hidden" });
            assert.equal(await page.textContent("#destination-name"), "FLAT");
            assert.equal(await page.textContent("#legend-destination-text"), "FLAT");
            assert.deepEqual(problems, []);
        } finally {
            await context.close();
        }
    });

    test("brands narrow the list, and the browser remembers recent models and the pair", async () => {
        const { context, page, problems } = await openTool(browser, server.url);
        try {
            await page.click("#choose-source");
            assert.equal(
                await page.textContent("#picker-summary"),
                "328 verified over-ear models | 2 without data | 92 manufacturers",
            );
            await page.click("#picker-brands button[data-brand=Sony]");
            assert.equal(await page.getAttribute("#picker-search", "placeholder"), "Search Sony models...");
            await page.locator("#picker-search").pressSequentially("1000");
            await page.waitForFunction(() => document.querySelectorAll("#picker-results li").length === 5);
            assert.equal(await page.textContent("#picker-summary"), "Sony | 5 matching models");
            await pickRow(page, "Sony WH-1000XM4");

            for (const model of ["AKG K371", "Apple AirPods Pro 2"]) {
                await page.click("#choose-destination");
                await page.locator("#picker-search").pressSequentially(model.toLowerCase());
                await pickRow(page, model);
            }
            await page.click("#choose-destination");
            await page.click("#picker-flat"); // FLAT is never a recent model
            await page.waitForSelector("#picker", { state: "hidden" });

            // A new visit (same browser profile) opens on the same pair, recent models first.
            const again = await context.newPage();
            await again.goto(server.url);
            await again.waitForSelector("html[data-state=ready]");
            assert.equal(await again.textContent("#source-name"), "Sony WH-1000XM4");
            assert.equal(await again.textContent("#destination-name"), "FLAT");
            await again.click("#choose-destination");
            assert.deepEqual(await again.locator("#picker-recent button").allTextContents(), [
                "Apple AirPods Pro 2",
                "AKG K371",
            ]);
            await again.click("#picker-recent button:text('AKG K371')");
            await again.waitForSelector("#picker", { state: "hidden" });
            assert.equal(await again.textContent("#destination-name"), "AKG K371");

            // The address names the pair, so a link opens it anywhere.
            const link = new URL(again.url());
            const fresh = await browser.newContext();
            try {
                const linked = await fresh.newPage();
                await linked.goto(link.href);
                await linked.waitForSelector("html[data-state=ready]");
                assert.equal(await linked.textContent("#source-name"), "Sony WH-1000XM4");
                assert.equal(await linked.textContent("#destination-name"), "AKG K371");
            } finally {
                await fresh.close();
            }
            assert.deepEqual(problems, []);
        } finally {
            await context.close();
        }
    });
});

describe("the figures", () => {
    test("gains, peak, dip, attenuation and note equal kavorin correction for 50 random pairs", async () => {
        const { context, page, problems } = await openTool(browser, server.url);
        try {
            // Fixed seed: the same pairs every run, and a failure names its pair.
            let seed = 18;
            const random = () => {
                seed = (seed + 0x6d2b79f5) | 0;
                let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
                t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
                return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
            };
            const pairs = Array.from({ length: 50 }, () => [Math.floor(random() * 330), Math.floor(random() * 409)]);
            // And the cases with rules of their own: FLAT, the same model, a
            // listening reference, models without a measurement on either side.
            pairs.push([0, 0], [0, 1], [0, 343], [9, 25], [0, 391], [9, 0], [9, 10]);

            const tools = await Promise.all(pairs.map(([s, d]) => toolFigures(s, d)));
            for (const [i, [s, d]] of pairs.entries()) {
                const tool = tools[i];
                const destinationId = d === 0 ? "flat" : tool.destination.id;
                await page.evaluate(
                    ([sourceId, destinationId]) => (location.hash = `#source=${sourceId}&destination=${destinationId}`),
                    [tool.source.id, destinationId],
                );
                await page.waitForFunction(
                    ([source, destination]) =>
                        document.getElementById("source-name").textContent === source &&
                        document.getElementById("destination-name").textContent === destination,
                    [tool.source.name, d === 0 ? "FLAT" : tool.destination.name],
                );
                assertSameFigures(await shownFigures(page), tool, `pair #${s} -> #${d}`);
            }
            assert.deepEqual(problems, []);
        } finally {
            await context.close();
        }
    });
});

describe("the graph", () => {
    /** Counts the graph's pixels near each curve colour, decoding the screenshot in the page. */
    async function curvePixels(page, png) {
        return page.evaluate(async (dataUrl) => {
            const image = new Image();
            image.src = dataUrl;
            await image.decode();
            const canvas = document.createElement("canvas");
            canvas.width = image.width;
            canvas.height = image.height;
            const g = canvas.getContext("2d");
            g.drawImage(image, 0, 0);
            const { data } = g.getImageData(0, 0, image.width, image.height);
            // Each curve's colour as stroked over the graph's background (the two
            // responses at 92 % opacity, the correction opaque).
            const background = [17, 21, 26];
            const over = (rgb, alpha) => rgb.map((c, i) => Math.round(c * alpha + background[i] * (1 - alpha)));
            const colours = {
                source: over([255, 70, 91], 0.92),
                destination: over([255, 166, 74], 0.92),
                correction: over([94, 220, 129], 1),
            };
            const counts = { source: 0, destination: 0, correction: 0 };
            for (let p = 0; p < data.length; p += 4)
                for (const [name, [r, gr, b]] of Object.entries(colours))
                    if (Math.abs(data[p] - r) + Math.abs(data[p + 1] - gr) + Math.abs(data[p + 2] - b) <= 24) ++counts[name];
            return counts;
        }, `data:image/png;base64,${png.toString("base64")}`);
    }

    test("a screenshot shows the three curves in the window's colours, and no curve for a model without data", async () => {
        const { context, page, problems } = await openTool(browser, server.url, { viewport: { width: 880, height: 1000 } });
        try {
            await page.evaluate(() => (location.hash = "#source=sennheiser-hd-600-over-ear-7068c21c&destination=sony-mdr-7506-over-ear-13120e7e"));
            await page.waitForFunction(() => document.getElementById("destination-name").textContent === "Sony MDR-7506");
            // The page down to the download buttons: the picture the README shows.
            const downloads = await page.locator("#downloads").boundingBox();
            await page.screenshot({
                path: path.join(outputDir, "web-tool.png"),
                fullPage: true,
                clip: { x: 0, y: 0, width: 880, height: Math.ceil(downloads.y + downloads.height + 12) },
            });
            const graph = await page.locator("#graph").screenshot();
            await writeFile(path.join(outputDir, "web-tool-graph.png"), graph);

            const counts = await curvePixels(page, graph);
            for (const [curve, count] of Object.entries(counts))
                assert.ok(count >= 150, `${curve} curve: only ${count} pixels of its colour`);

            // Sennheiser HD 6XX has no measurement: its curve is not drawn and its legend entry fades.
            await page.evaluate(() => (location.hash = "#source=sennheiser-hd-600-over-ear-7068c21c&destination=sennheiser-hd-6xx-over-ear-5b848479"));
            await page.waitForFunction(() => document.getElementById("destination-name").textContent === "Sennheiser HD 6XX");
            const missing = await curvePixels(page, await page.locator("#graph").screenshot());
            assert.equal(missing.destination, 0, "a destination curve was drawn for a model without data");
            assert.ok(missing.source >= 150 && missing.correction >= 150);
            assert.equal(await page.getAttribute("#legend-destination", "class"), "missing");
            assert.equal(await page.textContent("#destination-info"), "No measurement - correction off");
            assert.equal(await page.textContent("#quality-note"), "NO MEASUREMENT | SENNHEISER HD 6XX | CORRECTION OFF");
            assert.deepEqual(problems, []);
        } finally {
            await context.close();
        }
    });

    test("at phone width nothing is cut off and the picker fits the screen", async () => {
        const { context, page, problems } = await openTool(browser, server.url, { viewport: { width: 360, height: 740 } });
        try {
            const overflow = () => page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
            assert.equal(await overflow(), 0);
            for (const selector of ["#graph", "#gains", "#downloads button >> nth=-1", "#quality-note"]) {
                const box = await page.locator(selector).boundingBox();
                assert.ok(box.x >= 0 && box.x + box.width <= 360, `${selector} at ${box.x}..${box.x + box.width}`);
            }
            await page.screenshot({ path: path.join(outputDir, "web-tool-phone.png"), fullPage: true });

            await page.click("#choose-destination");
            await page.locator("#picker-search").pressSequentially("sennheiser");
            await page.waitForSelector("#picker-results li");
            const panel = await page.locator("#picker").boundingBox();
            assert.ok(panel.x >= 0 && panel.x + panel.width <= 360 && panel.y >= 0 && panel.y + panel.height <= 740,
                `picker at ${JSON.stringify(panel)}`);
            assert.equal(await overflow(), 0);

            // The import form, too, fits the panel with its button in reach.
            await page.click("#picker-import-open");
            const use = await page.locator("#import-use").boundingBox();
            assert.ok(use.x >= panel.x && use.x + use.width <= panel.x + panel.width, `USE button at ${JSON.stringify(use)}`);
            await page.screenshot({ path: path.join(outputDir, "web-tool-phone-import.png") });
            assert.equal(await overflow(), 0);
            assert.deepEqual(problems, []);
        } finally {
            await context.close();
        }
    });
});

describe("your own measurement", () => {
    const fixture = (name) => path.join(fixturesDir, name);

    /** Imports bytes or a file through the open picker's IMPORT MEASUREMENT form, as a user does. */
    async function importThroughPicker(page, side, file, form) {
        await page.click(side === "source" ? "#choose-source" : "#choose-destination");
        await page.click("#picker-import-open");
        assert.equal(await page.evaluate(() => document.activeElement?.id), "import-file");
        await page.setInputFiles("#import-file", file);
        await page.check(`input[name=import-form][value="${["over-ear", "in-ear", "earbud"].indexOf(form)}"]`);
        await page.click("#import-use");
    }

    // Either side, each prepared against the neutral reference of the form
    // chosen: a measurement tool's text export with comment lines, and the
    // dataset's CSV form with exponents, plus signs and a column to ignore.
    for (const c of [
        {
            side: "source",
            file: "synthetic-over-ear.txt",
            form: "over-ear",
            other: ["choose-destination", "sony mdr-7506", "Sony MDR-7506"],
            tool: ["--source-file", fixture("synthetic-over-ear.txt"), "Sony MDR-7506"],
        },
        {
            side: "destination",
            file: "synthetic-in-ear.csv",
            form: "in-ear",
            other: ["choose-source", "hd 600", "Sennheiser HD 600"],
            tool: ["Sennheiser HD 600", "--destination-file", fixture("synthetic-in-ear.csv"), "--destination-form", "in-ear"],
        },
    ])
        test(`a file imported as the ${c.side} (${c.form}) gives what kavorin correction --${c.side}-file gives`, async () => {
            const { context, page, problems } = await openTool(browser, server.url);
            try {
                const [button, words, model] = c.other;
                await page.click(`#${button}`);
                await page.locator("#picker-search").pressSequentially(words);
                await pickRow(page, model);

                await importThroughPicker(page, c.side, fixture(c.file), c.form);
                const name = c.file.replace(/\.[^.]*$/, "");
                await page.waitForSelector("#picker", { state: "hidden" });
                await page.waitForFunction(
                    ([id, name]) => document.getElementById(id).textContent === name,
                    [`${c.side}-name`, name],
                );
                const tool = JSON.parse(await kavorin("correction", ...c.tool, "--json"));
                assert.equal(tool[c.side].imported, true);
                assertSameFigures(await shownFigures(page), tool, `${c.side} file`);
                assert.equal(await page.textContent(`#${c.side}-info`), `Imported measurement (${c.form})`);

                // The prepared curve itself, to the last bit the tool prints.
                const prepared = JSON.parse(await kavorin("prepare", fixture(c.file), "--form", c.form, "--json"));
                const curve = await page.evaluate(
                    (side) => window.kavorinWebTool.core.storedImport(side).responseDb,
                    c.side === "source" ? 0 : 1,
                );
                assert.deepEqual(
                    curve,
                    prepared.curve.map((p) => p.levelDb),
                );
                assert.equal(prepared.name, name);

                // The files downloaded for the pair are the ones kavorin export writes for the file.
                const folder = await mkdtemp(path.join(tmpdir(), "kavorin-web-import-export-"));
                try {
                    for (const format of ["pipewire", "equalizerapo", "easyeffects", "wav"]) {
                        const downloaded = await downloadThroughPage(page, format);
                        const out = path.join(folder, downloaded.name);
                        await kavorin("export", ...c.tool, "--format", format, out);
                        assert.ok(downloaded.bytes.equals(await readFile(out)), `${c.side} file: ${format} differs`);
                    }
                } finally {
                    await rm(folder, { recursive: true, force: true });
                }

                // The next visit brings the import back, and the picker offers it first.
                const again = await context.newPage();
                await again.goto(server.url);
                await again.waitForSelector("html[data-state=ready]");
                assert.equal(await again.textContent(`#${c.side}-name`), name);
                assert.deepEqual((await shownFigures(again)).gains, tool.bands.map((b) => b.gainDb));
                await again.click(`#choose-${c.side}`);
                assert.equal(await again.textContent("#picker-recent button:first-child"), name);
                assert.deepEqual(problems, []);
            } finally {
                await context.close();
            }
        });

    test("files the plug-in refuses are refused with its reason, and nothing changes", async () => {
        const lines = (count, line) => Array.from({ length: count }, (_, i) => line(i)).join("\n");
        const logSpaced = (i, n) => (20 * Math.pow(1000, i / (n - 1))).toFixed(3);
        const cases = [
            ["few-points.csv", "frequency,raw\n" + lines(10, (i) => `${logSpaced(i, 10)},1.0`)],
            ["not-increasing.txt", lines(100, (i) => `${logSpaced(99 - i, 100)}\t0.5`)],
            ["too-loud.txt", lines(100, (i) => `${logSpaced(i, 100)} ${i === 50 ? 75 : 0}`)],
            ["not-a-number.csv", lines(100, (i) => `${logSpaced(i, 100)},${i === 7 ? "loud" : "2"}`)],
            ["utf16.txt", Buffer.from("\ufeff20,1\n", "utf16le")],
            ["huge.txt", "20 0\n".repeat(600000)],
        ];
        const folder = await mkdtemp(path.join(tmpdir(), "kavorin-web-import-"));
        const { context, page, problems } = await openTool(browser, server.url);
        try {
            const before = await shownFigures(page);
            for (const [name, content] of cases) {
                const file = path.join(folder, name);
                await writeFile(file, content);
                const reason = (await kavorinFailure("correction", "--source-file", file, "FLAT")).trim();
                const expected = `kavorin: cannot use ${file} as the source: `;
                assert.ok(reason.startsWith(expected), reason);

                await importThroughPicker(page, "source", file, "over-ear");
                await page.waitForFunction(() => document.getElementById("import-error").textContent !== "");
                assert.equal(
                    await page.textContent("#import-error"),
                    `Cannot use ${name}: ${reason.slice(expected.length)}`,
                    name,
                );
                assert.ok(await page.isVisible("#picker"), `${name}: the picker closed`);
                await page.keyboard.press("Escape");
                await page.keyboard.press("Escape");
                await page.waitForSelector("#picker", { state: "hidden" });
                assert.deepEqual(await shownFigures(page), before, name);
            }
            // Nothing was kept for the next visit either.
            assert.equal(await page.evaluate(() => window.kavorinWebTool.core.hasImport(0)), false);
            assert.deepEqual(problems, []);
        } finally {
            await context.close();
            await rm(folder, { recursive: true, force: true });
        }
    });
});

describe("downloads", () => {
    test("every format downloaded from the page equals kavorin export byte for byte", async () => {
        const folder = await mkdtemp(path.join(tmpdir(), "kavorin-web-export-"));
        const { context, page, problems } = await openTool(browser, server.url);
        try {
            // A model pair, FLAT, and a consumer-check in-ear target; the
            // impulse response also at 44.1 kHz.
            const cases = [
                ["sennheiser-hd-600-over-ear-7068c21c", "sony-mdr-7506-over-ear-13120e7e", "48000"],
                ["sennheiser-hd-600-over-ear-7068c21c", "flat", "48000"],
                ["#5", "#343", "44100"],
            ];
            for (const [sourceArg, destinationArg, rate] of cases) {
                const tool = JSON.parse(await kavorin("correction", sourceArg, destinationArg === "flat" ? "FLAT" : destinationArg, "--json"));
                const destinationId = destinationArg === "flat" ? "flat" : tool.destination.id;
                await page.evaluate(
                    ([s, d]) => (location.hash = `#source=${s}&destination=${d}`),
                    [tool.source.id, destinationId],
                );
                await page.waitForFunction(
                    (name) => document.getElementById("source-name").textContent === name,
                    tool.source.name,
                );
                await page.waitForFunction(
                    (name) => document.getElementById("destination-name").textContent === name,
                    destinationArg === "flat" ? "FLAT" : tool.destination.name,
                );
                await page.selectOption("#sample-rate", rate);
                for (const format of ["pipewire", "equalizerapo", "easyeffects", "wav"]) {
                    const what = `${tool.source.name} -> ${destinationId}, ${format} at ${rate} Hz`;
                    const downloaded = await downloadThroughPage(page, format);
                    const out = path.join(folder, downloaded.name);
                    const args = ["export", sourceArg, destinationArg === "flat" ? "FLAT" : destinationArg];
                    await kavorin(...args, "--format", format, ...(format === "wav" ? ["--rate", rate] : []), out);
                    const written = await readFile(out);
                    assert.ok(downloaded.bytes.length > 0, what);
                    assert.ok(downloaded.bytes.equals(written), `${what}: ${downloaded.name} differs from kavorin export`);
                }
            }
            assert.deepEqual(problems, []);
        } finally {
            await context.close();
            await rm(folder, { recursive: true, force: true });
        }
    });

    test("nothing can be downloaded while the correction is off, as kavorin export writes nothing", async () => {
        const { context, page, problems } = await openTool(browser, server.url);
        try {
            // Sennheiser HD 6XX has no published measurement.
            await page.evaluate(() => (location.hash = "#source=sennheiser-hd-600-over-ear-7068c21c&destination=sennheiser-hd-6xx-over-ear-5b848479"));
            await page.waitForFunction(() => document.getElementById("destination-name").textContent === "Sennheiser HD 6XX");
            assert.deepEqual(
                await page.$$eval("#downloads button", (buttons) => buttons.map((b) => [b.dataset.format, b.disabled])),
                [
                    ["pipewire", true],
                    ["equalizerapo", true],
                    ["easyeffects", true],
                    ["wav", true],
                ],
            );
            assert.ok(await page.isVisible("#downloads-off"));
            const reason = await kavorinFailure("export", "hd 600", "sennheiser-hd-6xx-over-ear-5b848479", "--format", "equalizerapo", path.join(tmpdir(), "kavorin-never-written.txt"));
            assert.match(reason, /nothing was written/);

            // A measured destination again makes them usable.
            await page.evaluate(() => (location.hash = "#source=sennheiser-hd-600-over-ear-7068c21c&destination=flat"));
            await page.waitForFunction(() => !document.querySelector("#downloads button").disabled);
            assert.equal(await page.isVisible("#downloads-off"), false);
            assert.deepEqual(problems, []);
        } finally {
            await context.close();
        }
    });
});
