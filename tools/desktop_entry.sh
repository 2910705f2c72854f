#!/usr/bin/env bash
# Registers the app with the user's desktop (no root): a desktop entry that handles "nox" links,
# the app's icon, and the entry as the default handler of the scheme.
#
# usage: desktop_entry.sh install <program> | uninstall
set -euo pipefail

readonly app_id="com.nox.raidmate"
readonly scheme_type="x-scheme-handler/nox"
readonly data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
readonly entry="$data_home/applications/$app_id.desktop"
readonly icon="$data_home/icons/hicolor/scalable/apps/$app_id.svg"
readonly mimeapps="${XDG_CONFIG_HOME:-$HOME/.config}/mimeapps.list"

# The Exec key's program: bare when it has only plain characters (simple launchers split on
# spaces and do not unquote), else quoted and escaped as the desktop entry format asks.
exec_program() {
    local program="$1"
    if [[ "$program" =~ ^[A-Za-z0-9/._+-]+$ ]]; then
        printf '%s' "$program"
        return
    fi
    program="${program//\\/\\\\\\\\}"
    program="${program//\"/\\\\\"}"
    program="${program//\`/\\\\\`}"
    program="${program//\$/\\\\\$}"
    program="${program//%/%%}"
    printf '"%s"' "$program"
}

# The icon is drawn here rather than shipped: a kestrel's wing chevron over the
# interface's darkest colour, in its accent colour.
write_icon() {
    mkdir -p "$(dirname "$icon")"
    cat >"$icon" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 256" width="256" height="256">
  <rect x="8" y="8" width="240" height="240" rx="40" fill="#07090a" stroke="#3a4a47" stroke-width="8"/>
  <path d="M40 92 L128 160 L216 92 L216 128 L128 196 L40 128 Z" fill="#c8f04a"/>
  <path d="M88 60 L128 92 L168 60 L168 84 L128 116 L88 84 Z" fill="#8aa838"/>
</svg>
SVG
}

install() {
    local program
    program="$(realpath "$1")"
    [ -x "$program" ] || { echo "desktop_entry: $program is not a program" >&2; exit 1; }
    [[ "$program" != *$'\n'* ]] || { echo "desktop_entry: a line break in $program" >&2; exit 1; }
    write_icon
    mkdir -p "$(dirname "$entry")"
    cat >"$entry" <<EOF
[Desktop Entry]
Type=Application
Name=NOX Kestrel Raidmate
Comment=Companion for Escape from Tarkov
Exec=$(exec_program "$program") %u
Icon=$app_id
Terminal=false
Categories=Game;Utility;
MimeType=$scheme_type;
StartupWMClass=nox-raidmate
EOF
    command -v update-desktop-database >/dev/null && update-desktop-database -q "$(dirname "$entry")"
    xdg-mime default "$app_id.desktop" "$scheme_type"
}

uninstall() {
    rm -f "$entry" "$icon"
    # xdg-mime can set a default but not remove one: drop only our own line.
    [ -f "$mimeapps" ] && sed -i "\\|^$scheme_type=$app_id\\.desktop\$|d" "$mimeapps"
    command -v update-desktop-database >/dev/null && update-desktop-database -q "$(dirname "$entry")"
    return 0
}

case "${1:-}" in
install) install "${2:?usage: desktop_entry.sh install <program>}" ;;
uninstall) uninstall ;;
*)
    echo "usage: desktop_entry.sh install <program> | uninstall" >&2
    exit 2
    ;;
esac
