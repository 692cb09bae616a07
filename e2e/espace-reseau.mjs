// Runs a test or bench script inside a network namespace of its own, so that the LAN server
// it starts has a non-loopback IPv4 address (a collaborator's origin that is not a secure
// context) without the machine's own network ever being used. The namespace holds `lo` and
// one interface with ADRESSE_ESPACE, the default route through it (nothing leaves a
// namespace: the route only lets the server's address probe find that address). The script
// runs again under `ip netns exec`, so the test host, Chromium and the script's own sockets
// all live in it; the namespace is removed when it ends, and stale ones of killed runs are
// removed at start.
import { spawn, spawnSync } from 'node:child_process';

export const ADRESSE_ESPACE = '10.213.0.2';
const PREFIXE = 'mirelo-essai-';
const MARQUEUR = 'MIRELO_ESPACE_RESEAU';

function ip(...args) {
  const r = spawnSync('ip', args, { encoding: 'utf8' });
  if (r.error) throw new Error(`ip: ${r.error.message}`);
  if (r.status !== 0) throw new Error(`ip ${args.join(' ')}: ${(r.stderr || '').trim()}`);
  return r.stdout;
}

const vivant = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch (e) {
    return e.code === 'EPERM';
  }
};

// Namespaces of earlier runs whose script is gone (killed before it could remove them).
function retirerPerimes() {
  for (const ligne of ip('netns', 'list').split('\n')) {
    const nom = ligne.split(' ')[0];
    const pid = Number(nom.startsWith(PREFIXE) ? nom.slice(PREFIXE.length) : NaN);
    if (Number.isInteger(pid) && !vivant(pid)) spawnSync('ip', ['netns', 'del', nom]);
  }
}

function creer(nom) {
  ip('netns', 'add', nom);
  try {
    ip('-n', nom, 'link', 'set', 'lo', 'up');
    // A dummy interface where the kernel has it; else one end of a veth pair kept inside.
    try {
      ip('-n', nom, 'link', 'add', 'mirelo0', 'type', 'dummy');
    } catch {
      ip('-n', nom, 'link', 'add', 'mirelo0', 'type', 'veth', 'peer', 'name', 'mirelo1');
      ip('-n', nom, 'link', 'set', 'mirelo1', 'up');
    }
    ip('-n', nom, 'addr', 'add', `${ADRESSE_ESPACE}/24`, 'dev', 'mirelo0');
    ip('-n', nom, 'link', 'set', 'mirelo0', 'up');
    ip('-n', nom, 'route', 'add', 'default', 'dev', 'mirelo0');
  } catch (e) {
    spawnSync('ip', ['netns', 'del', nom]);
    throw e;
  }
}

/**
 * In the script's first run: makes the namespace, runs the script again inside it, removes
 * the namespace and exits with the script's code. Inside: returns at once. Where no namespace
 * can be made (not root, no iproute2), prints `skip <nom>: <reason>` and exits 0.
 */
export async function dansUnEspaceReseau(nom) {
  if (process.env[MARQUEUR]) return;
  const espace = `${PREFIXE}${process.pid}`;
  try {
    if (process.getuid?.() !== 0) throw new Error('network namespaces need root');
    retirerPerimes();
    creer(espace);
  } catch (e) {
    console.log(`skip ${nom}: no network namespace of its own can be made here (${e.message})`);
    process.exit(0);
  }
  const enfant = spawn('ip', ['netns', 'exec', espace, process.execPath, ...process.execArgv, ...process.argv.slice(1)], {
    stdio: 'inherit',
    env: { ...process.env, [MARQUEUR]: espace },
  });
  const relayer = (signal) => enfant.kill(signal);
  process.on('SIGINT', relayer).on('SIGTERM', relayer);
  const code = await new Promise((fin) => enfant.once('exit', (c, signal) => fin(c ?? (signal ? 1 : 0))));
  spawnSync('ip', ['netns', 'del', espace]);
  process.exit(code);
}
