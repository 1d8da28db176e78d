#!/usr/bin/env bash
# Checks `make run` from a fresh clone of this repository on a virtual screen:
#  1. with FILE = a 1200 x 900 JPEG of black and white 150-pixel squares the screen shows, within 60 s after
#     the build, at least 100 000 pixels at or below 15 in every channel (the black squares of the photo);
#  2. without FILE fewer than 10 000 such pixels show (the start page is light);
#  3. SIGTERM ends the program with exit code 0 each time;
#  4. `make run FILE=missing.jpg` prints "FILE not found: ..." and returns 2;
#  5. a second `make run FILE=...` while the first runs hands its file over and ends with 0, and
#     build/run/program.pid still names the first program, which SIGTERM then ends with exit code 0.
# Not part of `make test`: it clones, builds a release program and needs Xvfb.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
started=$(date +%s)

git clone -q "$root" "$work/clone"
clone="$work/clone"

# A small Qt tool of this check: writes the test photo, and counts the dark pixels of the screen.
cat > "$work/probe.cpp" <<'CPP'
#include <QGuiApplication>
#include <QImage>
#include <QRasterWindow>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstring>
struct Backdrop : QRasterWindow {
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), QColor(200, 200, 200)); }
};
int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "photo") == 0) {
        QImage image(1200, 900, QImage::Format_RGB32);
        for (int y = 0; y < 900; ++y)
            for (int x = 0; x < 1200; ++x)
                image.setPixel(x, y, ((x / 150 + y / 150) % 2) ? 0xFFFFFFFFu : 0xFF000000u);
        return image.save(argv[2], "JPEG", 95) ? 0 : 1;
    }
    QGuiApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "backdrop") == 0) {
        // A light desktop under the program, so that only the program's own dark pixels count.
        Backdrop backdrop;
        backdrop.setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint);
        backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
        backdrop.show();
        return app.exec();
    }
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    long dark = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb p = shot.pixel(x, y);
            if (qRed(p) <= 15 && qGreen(p) <= 15 && qBlue(p) <= 15)
                ++dark;
        }
    if (argc == 2)
        shot.save(argv[1]);
    std::printf("%ld\n", dark);
    return 0;
}
CPP
bash "$clone/scripts/install-deps.sh"
g++ -std=c++17 -fPIC -O1 "$work/probe.cpp" -o "$work/probe" $(pkg-config --cflags --libs Qt6Gui)
"$work/probe" photo "$work/squares.jpg"

# Builds once (the program and its data), then runs each case.
cmake -S "$clone" -B "$clone/build/run" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOK_SANITIZE=OFF \
  -DOK_BUILD_TESTS=OFF >/dev/null
cmake --build "$clone/build/run" -j "$(nproc)" --target orvane-kestova-professional >/dev/null
built=$(date +%s)

failures=0
# check <label> <min dark or empty> <max dark or empty> [FILE]
check() {
  local label="$1" min="$2" max="$3" file="${4:-}"
  local home="$work/home-$label"
  mkdir -p "$home"
  rm -f "$clone/build/run/program.pid"
  HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
      cd "$1"
      "$4" backdrop & backdrop_pid=$!
      sleep 2
      make run ${2:+FILE="$2"} >"$3/make.log" 2>&1 &
      make_pid=$!
      # The window shows 2.5 s after start-up; look for up to 60 s.
      dark=0
      for i in $(seq 1 60); do
        sleep 1
        [ -s build/run/program.pid ] || continue
        dark=$("$4" "$3/screen.png" 2>/dev/null || echo 0)
        if [ -n "$5" ] && [ "$dark" -ge "$5" ]; then break; fi
        if [ -z "$5" ] && [ "$i" -ge 10 ]; then break; fi
      done
      echo "$dark" > "$3/dark"
      kill -TERM "$(cat build/run/program.pid)"
      status=0; wait "$make_pid" || status=$?
      kill "$backdrop_pid"
      exit "$status"
    ' _ "$clone" "$file" "$home" "$work/probe" "$min" && status=0 || status=$?
  local dark; dark=$(cat "$home/dark" 2>/dev/null || echo 0)
  echo "$label: $dark dark pixels, exit code $status (screen: $home/screen.png)"
  if [ "$status" -ne 0 ]; then echo "  FAIL: exit code $status"; failures=$((failures + 1)); fi
  if [ -n "$min" ] && [ "$dark" -lt "$min" ]; then echo "  FAIL: fewer than $min"; failures=$((failures + 1)); fi
  if [ -n "$max" ] && [ "$dark" -ge "$max" ]; then echo "  FAIL: $max or more"; failures=$((failures + 1)); fi
}

check photo 100000 "" "$work/squares.jpg"
check start "" 10000

# A second start hands its file to the first window and ends; the process id file keeps naming the window.
check_handover() {
  local home="$work/home-handover"
  mkdir -p "$home"
  rm -f "$clone/build/run/program.pid"
  cp "$work/squares.jpg" "$work/second.jpg"
  HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
      cd "$1"
      make run FILE="$2" >"$3/make.log" 2>&1 &
      make_pid=$!
      for i in $(seq 1 60); do
        sleep 1
        [ -s build/run/program.pid ] && break
      done
      first=$(cat build/run/program.pid 2>/dev/null || echo none)
      # The window takes the hand-over once its start-up is over.
      for i in $(seq 1 60); do
        grep -q "^Starting\.\.\." "$3/config/Orvane Kestova Pro/startup.log" 2>/dev/null && break
        sleep 1
      done
      second=0; make run FILE="$4" >"$3/make2.log" 2>&1 || second=$?
      after=$(cat build/run/program.pid 2>/dev/null || echo none)
      alive=no; kill -0 "$first" 2>/dev/null && alive=yes
      echo "$first $after $second $alive" > "$3/pids"
      kill -TERM "$first" 2>/dev/null || kill -TERM "$make_pid"
      status=0; wait "$make_pid" || status=$?
      exit "$status"
    ' _ "$clone" "$work/squares.jpg" "$home" "$work/second.jpg" && status=0 || status=$?
  local first after second alive
  read -r first after second alive < "$home/pids" || true
  echo "handover: first start $first, pid file afterwards $after, second start's exit code $second, first alive: $alive, exit code $status"
  if [ "$second" != 0 ] || ! grep -q "Application already running: terminating" "$home/make2.log"; then
    echo "  FAIL: the second start did not hand over ($home/make2.log)"; failures=$((failures + 1)); fi
  if [ "$first" = none ] || [ "$first" != "$after" ] || [ "$alive" != yes ]; then
    echo "  FAIL: program.pid does not name the running window"; failures=$((failures + 1)); fi
  if [ "$status" -ne 0 ]; then echo "  FAIL: exit code $status"; failures=$((failures + 1)); fi
}
check_handover

set +e
out=$(cd "$clone" && make run FILE=missing.jpg 2>&1)
status=$?
set -e
if [ "$status" -ne 2 ] || ! grep -q "FILE not found: missing.jpg" <<<"$out"; then
  echo "missing FILE: FAIL (status $status): $out"
  failures=$((failures + 1))
else
  echo "missing FILE: status 2, \"FILE not found\""
fi

echo "build $((built - started)) s, whole check $(( $(date +%s) - started )) s"
[ "$failures" -eq 0 ] && echo "check-run: OK" || { echo "check-run: $failures failure(s)"; exit 1; }
