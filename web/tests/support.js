// Shared by the browser tests: the site served on loopback the way the README
// says to look at it (python3 -m http.server), the system's Chromium driven by
// playwright-core, and the command-line tool the page must agree with.
import { spawn, execFile } from "node:child_process";
import { once } from "node:events";
import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { chromium } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repository = path.resolve(here, "../..");

/** Folders from the environment (scripts/kavorin.sh sets them) or the usual build folders. */
export const siteDir = process.env.KAVORIN_SITE_DIR ?? path.join(repository, "build/web/site");
export const kavorinTool = process.env.KAVORIN_TOOL ?? path.join(repository, "build/test/tools/kavorin/kavorin");
export const fixturesDir = path.join(here, "fixtures");
export const outputDir = process.env.KAVORIN_WEB_TEST_OUTPUT ?? path.join(repository, "build/test/test-output/web");
const chromiumPath = process.env.KAVORIN_CHROMIUM ?? "/usr/bin/chromium";

export function checkPrerequisites() {
    for (const [what, file] of [
        ["the built site (bash scripts/kavorin.sh web)", path.join(siteDir, "index.html")],
        ["the command-line tool (the test build)", kavorinTool],
        ["Debian's chromium", chromiumPath],
    ])
        if (!existsSync(file)) throw new Error(`missing ${what}: ${file}`);
}

/** Starts python3's http.server on a free loopback port; resolves once it listens. */
export async function startServer() {
    const server = spawn("python3", ["-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", siteDir, "0"], {
        stdio: ["ignore", "pipe", "pipe"],
    });
    let output = "";
    const listening = new Promise((resolve, reject) => {
        const look = (chunk) => {
            output += chunk;
            const port = /port (\d+)/.exec(output);
            if (port) resolve(Number(port[1]));
        };
        server.stdout.on("data", look);
        server.stderr.on("data", (chunk) => (output += chunk));
        server.once("exit", (code) => reject(new Error(`http.server exited (${code}): ${output}`)));
        server.once("error", reject);
    });
    const port = await listening;
    return {
        url: `http://127.0.0.1:${port}/`,
        async stop() {
            if (server.exitCode !== null || server.signalCode !== null) return;
            server.kill("SIGTERM");
            await once(server, "exit");
        },
    };
}

/** Debian's Chromium, headless, with a fresh profile, kept off the network. */
export async function launchBrowser() {
    return chromium.launch({
        executablePath: chromiumPath,
        headless: true,
        args: [
            ...(process.getuid?.() === 0 ? ["--no-sandbox"] : []),
            "--disable-gpu",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--no-first-run",
            "--disable-quic",
        ],
    });
}

const execFileAsync = promisify(execFile);

/** Runs the command-line tool; resolves with its standard output. */
export async function kavorin(...args) {
    const { stdout } = await execFileAsync(kavorinTool, args, { maxBuffer: 64 * 1024 * 1024 });
    return stdout;
}

/** Runs the command-line tool where it must fail; resolves with its standard error. */
export async function kavorinFailure(...args) {
    try {
        await execFileAsync(kavorinTool, args, { maxBuffer: 64 * 1024 * 1024 });
    } catch (error) {
        if (typeof error.code === "number" && error.code !== 0) return error.stderr;
        throw error;
    }
    throw new Error(`kavorin ${args.join(" ")} succeeded where it should fail`);
}

/** Opens the page and waits until the core has loaded and drawn the first pair. */
export async function openTool(browser, url, { viewport = { width: 1000, height: 900 } } = {}) {
    const context = await browser.newContext({ viewport, acceptDownloads: true });
    const page = await context.newPage();
    const problems = [];
    page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
    page.on("console", (m) => m.type() === "error" && problems.push(`console: ${m.text()}`));
    await page.goto(url);
    await page.waitForSelector("html[data-state=ready]");
    return { context, page, problems };
}
