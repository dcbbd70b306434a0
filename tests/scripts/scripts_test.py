#!/usr/bin/env python3
"""scripts/play and scripts/test as a newcomer runs them, with stand-ins for the package
manager, CMake, CTest and the program: play builds only the program and its sample data, test
builds everything, both take JOBS=n, and both wait while another package manager holds its
lock."""
import os
import stat
import subprocess
import sys
import tempfile

SOURCE = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def write_tool(folder, name, body):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


def make_world(root, lock_failures):
    tools = os.path.join(root, "bin")
    build = os.path.join(root, "build")
    os.makedirs(tools)
    os.makedirs(build)
    log = os.path.join(root, "log")
    # One package is missing; apt-get finds the lock held `lock_failures` times.
    write_tool(tools, "dpkg-query", '[ "$3" = "ncompress" ] && exit 1\necho "install ok installed"\n')
    write_tool(tools, "apt-get",
               'echo "apt-get $*" >> "%s"\n'
               'n=$(cat "%s/locks" 2>/dev/null || echo 0)\n'
               'if [ "$n" -lt %d ]; then echo $((n + 1)) > "%s/locks"; '
               'echo "E: Could not get lock /var/lib/dpkg/lock-frontend" >&2; exit 100; fi\n'
               % (log, root, lock_failures, root))
    write_tool(tools, "sudo", 'exec "$@"\n')
    write_tool(tools, "cmake", 'echo "cmake $*" >> "%s"\n' % log)
    write_tool(tools, "ctest", 'echo "ctest $*" >> "%s"\n' % log)
    write_tool(build, "qvf", 'echo "qvf $*" >> "%s"\n' % log)
    open(os.path.join(build, "build.ninja"), "w").close()
    env = dict(os.environ)
    env.update({"PATH": tools + ":" + env["PATH"], "BUILD_DIR": build, "JOBS": "2",
                "QVF_APT_RETRY": "0"})
    return env, build, log


def lines(log):
    with open(log) as f:
        return f.read().splitlines()


def run(script, env, *arguments):
    return subprocess.run([os.path.join(SOURCE, "scripts", script), *arguments], env=env,
                          cwd=SOURCE, capture_output=True, text=True, timeout=120)


with tempfile.TemporaryDirectory() as root:
    env, build, log = make_world(root, lock_failures=2)
    r = run("play", env, "SIZE=LARGE")
    check(r.returncode == 0, "play failed: " + r.stdout + r.stderr)
    got = lines(log)
    updates = [l for l in got if l.startswith("apt-get") and " update" in l]
    check(len(updates) == 3, "play did not wait for the package manager's lock: %s" % got)
    check(any(l.startswith("apt-get") and "install" in l and "ncompress" in l for l in got),
          "play did not install the missing package: %s" % got)
    check("waiting for it to finish" in r.stdout, "the wait was not said: " + r.stdout)
    check("cmake --build %s --parallel 2 --target qvf sample_data" % build in got,
          "play did not build just the program and the sample data: %s" % got)
    check(not any(l.startswith("ctest") for l in got), "play ran the tests: %s" % got)
    check("qvf DIRECTORY=%s/sample-data/ SIZE=LARGE" % build in got,
          "play did not start the program on the sample data: %s" % got)

with tempfile.TemporaryDirectory() as root:
    env, build, log = make_world(root, lock_failures=0)
    r = run("test", env)
    check(r.returncode == 0, "test failed: " + r.stdout + r.stderr)
    got = lines(log)
    check("cmake --build %s --parallel 2" % build in got, "test did not build everything: %s" % got)
    check("ctest --test-dir %s --parallel 2 --output-on-failure" % build in got,
          "test did not run the tests with JOBS: %s" % got)
    env["JOBS"] = "many"
    r = run("play", env)
    check(r.returncode == 2 and "JOBS must be a positive number" in r.stderr,
          "a bad JOBS was not refused: %d %s" % (r.returncode, r.stderr))

with tempfile.TemporaryDirectory() as root:
    # A lock that is never released: the wait ends, and the failure is reported.
    env, build, log = make_world(root, lock_failures=1000)
    env["QVF_APT_WAIT"] = "3"
    r = run("play", env)
    check(r.returncode != 0 and "Could not get lock" in r.stderr,
          "a lock held for ever did not fail the build: %d %s" % (r.returncode, r.stderr))

for message in failures:
    print("FAILED: " + message)
sys.exit(1 if failures else 0)
