#!/bin/sh
# Regenerates the 84 bundle pictures in resources/pictures from resources/tools/picturegen.cpp.
# Usage: scripts/make-pictures.sh [OUTDIR]   (default: resources/pictures)
# Needs g++, pkg-config, Qt6Gui (qt6-base-dev, qt6-image-formats-plugins for TIFF),
# ImageMagick (convert) and fonts-dejavu-core. Safe to run again: files are rewritten.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$root/resources/pictures"}
mkdir -p "$out"
out=$(cd "$out" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# shellcheck disable=SC2046  # pkg-config output must split into flags
g++ -std=c++17 -fPIC -O1 -o "$work/picturegen" "$root/resources/tools/picturegen.cpp" \
    $(pkg-config --cflags --libs Qt6Gui)

QT_QPA_PLATFORM=offscreen "$work/picturegen" "$out" "$work/stage"

# Staged files are "<final name>.png": colour JPEGs keep full chroma (4:4:4) so
# small icons stay sharp; GIF (and TIFF when Qt lacks the plugin) need ImageMagick.
for f in "$work"/stage/*.png; do
    [ -e "$f" ] || continue
    name=$(basename "$f" .png)
    case "$name" in
        *.jpg) convert "$f" -strip -sampling-factor 1x1 -quality 90 "$out/$name" ;;
        *.gif) convert "$f" -strip +dither "$out/$name" ;;
        *.tiff) convert "$f" -strip -compress lzw "$out/$name" ;;
        *) echo "make-pictures: unexpected staged file $name" >&2; exit 1 ;;
    esac
done

expected="OSCompatibility.jpg OSCompatibilityMask.jpg Star1.jpg star1Mask.jpg Star2.jpg Star2Mask.jpg
Star3.jpg Star3Mask.jpg Star4.jpg Star4Mask.jpg Star5.jpg Star5Mask.jpg AddFav.jpg AddFavMask.jpg
addFreewareMask.jpg UpdateLunavelticoneBlanc.jpg UpdateLunaveltMask.jpg addFreeware.jpg All.jpg En.jpg
FlagMask.jpg Fr.jpg It.jpg rondstarblanc.jpg BurnBlanc.jpg BurnMask.jpg icondownMask.jpg icondownBlanc.jpg
iconestarBlanc.jpg iconstarMask.jpg connexionbaseNonBlanc.jpg connexionbaseNonMask.jpg
connexionbaseOuiBlanc.jpg connexionbaseOuiMask.jpg iconearchitBlanc.jpg iconearchitMask.jpg
iconeCatBlanc.jpg iconeCatMask.jpg ToolbarPrintBlanc.jpg ToolbarPrintMask.jpg StopDown1Blanc.jpg
StopDown1Mask.jpg StopDown2Blanc.jpg StopDown2Mask.jpg okupdateblanc.jpg flechepimtessaroBlanc.jpg
flechepimtessaroMask.jpg AssreinstallBlanc.jpg Toolbarprecedentnavblanc.jpg Toolbarsuivantnavblanc.jpg
GeneralBlanc.jpg LocaliseBlanc.jpg FolderDownloadBlanc1.jpg
barre2bas.png draganddrop.png draganddrop2.png rondstarMask.png lunaveltabout.png okupdatenoir.png
DragDownload.png AssreinstallMask.png Toolbarsuivantnav.png GeneralMask.png LocaliseMask.png
FondAssistant2.png TBListFR1.png TBListFR2.png TBListFR3.png TBListFR4.png FolderDownloadMask1.png
fondgris.png fondbienvenueEN.png fondbienvenueFR.png
PBButtonLeft.gif PBButtonLeftMask.gif PBButtonLeftPress.gif PBButtonMiddle.gif PBButtonMiddleMask.gif
PBButtonMiddlePress.gif PBButtonRight.gif PBButtonRightMask.gif PBButtonRightPress.gif
Back.tiff"

missing=0
count=0
for name in $expected "fond cadre.001.tiff"; do
    count=$((count + 1))
    if [ ! -s "$out/$name" ]; then
        echo "make-pictures: missing $name" >&2
        missing=1
    fi
done
# The one name with a blank is checked separately from the word list above.
present=$(find "$out" -maxdepth 1 -type f | wc -l)
if [ "$missing" -ne 0 ] || [ "$count" -ne 84 ] || [ "$present" -ne 84 ]; then
    echo "make-pictures: expected exactly 84 pictures in $out, found $present" >&2
    exit 1
fi
echo "make-pictures: 84 pictures in $out"
