// How long the web tool takes to recompute a correction, measured in the page
// in headless Chromium: the core alone (the plug-in's calculation in
// WebAssembly plus copying its result out) and the whole update of the page
// (figures, gains and the redrawn graph). Prints the median milliseconds per
// correction over many batches of random pairs, several runs in a row.
//   node bench/recompute.js            (after bash scripts/kavorin.sh web)
import { launchBrowser, openTool, startServer } from "../tests/support.js";

const runs = Number(process.argv[2] ?? 5);
const server = await startServer();
const browser = await launchBrowser();
try {
    const { page, problems } = await openTool(browser, server.url);
    console.log("run  core ms  page ms  (median of batches x pairs)");
    for (let run = 1; run <= runs; ++run) {
        const r = await page.evaluate(() => window.kavorinWebTool.measureRecompute(101, 20));
        console.log(
            `${String(run).padStart(3)}  ${r.coreMs.toFixed(4).padStart(7)}  ${r.pageMs.toFixed(3).padStart(7)}  (${r.batches} x ${r.perBatch})`,
        );
    }
    if (problems.length) console.log(problems.join("\n"));
} finally {
    await browser.close();
    await server.stop();
}
