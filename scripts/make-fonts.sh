#!/usr/bin/env bash
# Rebuilds the embedded fonts in assets/fonts/ from their published npm packages:
#   Archivo Regular, Medium, Italic   @expo-google-fonts/archivo 0.4.2
#   Sora Light, Regular, Medium, SemiBold   @expo-google-fonts/sora 0.4.2
#   JetBrains Mono Regular, Medium   @expo-google-fonts/jetbrains-mono 0.4.1
#   Archivo Expanded SemiBold   made from the variable Archivo of @fontsource-variable/archivo 5.3.0
#     (instance wdth=125 wght=600, subsets merged) by scripts/assets/make_archivo_expanded.py
# with each family's OFL licence text. Run by hand; the build uses the committed results.
# Needs npm and Debian's python3-fonttools and python3-brotli (installed when missing).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/assets/fonts"
python=/usr/bin/python3

if ! "$python" -c "import fontTools, brotli" 2>/dev/null; then
    "$root/scripts/install-deps.sh" python3-fonttools python3-brotli
fi
command -v npm >/dev/null || { echo "npm is needed" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Exact versions, no install scripts: the packages only carry font files.
(cd "$work" && npm init -y >/dev/null \
    && npm install --no-audit --no-fund --ignore-scripts --save-exact \
        @expo-google-fonts/archivo@0.4.2 \
        @expo-google-fonts/sora@0.4.2 \
        @expo-google-fonts/jetbrains-mono@0.4.1 \
        @fontsource-variable/archivo@5.3.0 >/dev/null)

mods="$work/node_modules"
mkdir -p "$out"

# Finds one file by name inside a package (the packages keep each weight in a folder of its own).
pick() {
    local found
    found="$(find "$mods/$1" -name "$2" -type f | head -n 1)"
    [ -n "$found" ] || { echo "missing $2 in $1" >&2; exit 1; }
    echo "$found"
}

cp "$(pick @expo-google-fonts/archivo Archivo_400Regular.ttf)"        "$out/ArchivoRegular.ttf"
cp "$(pick @expo-google-fonts/archivo Archivo_500Medium.ttf)"         "$out/ArchivoMedium.ttf"
cp "$(pick @expo-google-fonts/archivo Archivo_400Regular_Italic.ttf)" "$out/ArchivoItalic.ttf"
cp "$(pick @expo-google-fonts/sora Sora_300Light.ttf)"                "$out/SoraLight.ttf"
cp "$(pick @expo-google-fonts/sora Sora_400Regular.ttf)"              "$out/SoraRegular.ttf"
cp "$(pick @expo-google-fonts/sora Sora_500Medium.ttf)"               "$out/SoraMedium.ttf"
cp "$(pick @expo-google-fonts/sora Sora_600SemiBold.ttf)"             "$out/SoraSemiBold.ttf"
cp "$(pick @expo-google-fonts/jetbrains-mono JetBrainsMono_400Regular.ttf)" "$out/JetBrainsMonoRegular.ttf"
cp "$(pick @expo-google-fonts/jetbrains-mono JetBrainsMono_500Medium.ttf)"  "$out/JetBrainsMonoMedium.ttf"

fs="$mods/@fontsource-variable/archivo/files"
"$python" "$root/scripts/assets/make_archivo_expanded.py" "$out/ArchivoExpandedSemiBold.ttf" \
    "$fs/archivo-latin-wdth-normal.woff2" \
    "$fs/archivo-latin-ext-wdth-normal.woff2" \
    "$fs/archivo-vietnamese-wdth-normal.woff2"

cp "$(pick @expo-google-fonts/archivo LICENSE_FONT)"        "$out/OFL-Archivo.txt"
cp "$(pick @expo-google-fonts/sora LICENSE_FONT)"           "$out/OFL-Sora.txt"
cp "$(pick @expo-google-fonts/jetbrains-mono LICENSE_FONT)" "$out/OFL-JetBrainsMono.txt"

ls -l "$out"
