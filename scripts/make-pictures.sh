#!/usr/bin/env bash
# Rebuilds the pictures in assets/images/ with ImageMagick:
#   backdrop.jpg          1536 x 1024, progressive JPEG, 3 components: the editor's backdrop
#   knob_body.png         512 x 512, 8-bit RGBA: machined knob body seen from above (large knobs)
#   knob_body_small.png   256 x 256, 8-bit RGBA: the same, drawn at its own size (knobs up to 96 px)
# Run by hand (the knob bodies take a minute or two); the build uses the committed results.
# Installs Debian's imagemagick when it is missing.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/assets/images"
IM=/usr/bin/convert   # Debian's ImageMagick 6; other `convert`s on the PATH may not be it

if [ ! -x "$IM" ]; then
    "$root/scripts/install-deps.sh" imagemagick
fi

mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

#------------------------------------------------------------------------------------------------
# Backdrop: near-black with a cool bottom, one low copper glow high on the right, nine faint
# copper curves (the motion) and a vignette; a little grain keeps the gradients from banding.
W=1536; H=1024
lines="$(awk 'BEGIN {
  for (k = 0; k <= 8; k++) {
    t = k * 0.125 - 0.5; o = t * 180; a = 0.14 - (t < 0 ? -t : t) * 0.17;
    printf "stroke rgba(214,140,82,%.3f) stroke-width 1.6 fill none\n", a;
    printf "path \"M -40,%.1f C 260,%.1f 520,%.1f 760,%.1f S 1240,%.1f 1600,%.1f\"\n", 700 + 0.4*o, 430 + o, 430 + o, 820 - 0.8*o, 520 + 0.6*o, 600 - 0.3*o;
  } }')"

"$IM" -size ${W}x${H} gradient:'#0d0e11'-'#060709' \
    \( -size ${W}x${H} xc:none -draw "$lines" -blur 0x1.2 \) -compose over -composite \
    \( -size 2400x1800 radial-gradient:'#26160b'-'#000000' -crop ${W}x${H}+100+620 +repage \) -compose screen -composite \
    \( -size 2000x1600 radial-gradient:'#080706'-'#000000' -crop ${W}x${H}+1300+500 +repage \) -compose screen -composite \
    \( -size ${W}x${H} radial-gradient:'#ffffff'-'#5a5a5a' -resize 130%x145% -gravity center -extent ${W}x${H} +repage \) -compose multiply -composite \
    -seed 7 -attenuate 0.18 +noise Gaussian \
    -colorspace sRGB -type TrueColor -strip -interlace Plane -sampling-factor 4:2:0 -quality 84 \
    "$out/backdrop.jpg"

#------------------------------------------------------------------------------------------------
# Knob body, computed per pixel from the polar position (normalised radius qr, angle qa):
#   knurled skirt (qr 0.80 .. 0.985) lit from the top, with a bright outer rim;
#   chamfer ring (0.72 .. 0.80) lit from the top left;
#   spun top face (< 0.72): a conic "bow-tie" reflection, fine turning grooves, a small dimple.
# The disc's edge lies at 0.375 of the picture's side (0.985 x 0.76 of the half side), as the
# knob painter's drawn body does, leaving the outer ring free for the track and the value rings;
# it is anti-aliased into full transparency outside the circle.
knob_fx='hs=w/2; ks=0.76; qx=(i+0.5-hs)/(hs*ks); qy=(j+0.5-hs)/(hs*ks); qr=hypot(qx,qy); qa=atan2(qy,qx);
qtop=-qy/max(qr,0.001);
vsk=0.11 + 0.05*qtop + 0.022*cos(qa*64)*(qr<0.955) + 0.05*pow(max(0,1-abs(qr-0.965)/0.012),2) - 0.04*pow(max(0,1-(qr-0.80)/0.04),2);
vch=0.22 + 0.20*(0.5+0.5*cos(qa+2.36)) - 0.08*(0.5+0.5*cos(qa-0.79));
vgr=0.006*sin(qr*420);
vspin=0.16*pow(abs(cos(qa+0.62)),6) + 0.05*pow(abs(cos(qa-0.95)),3);
vfc=0.19 + vspin*(0.3+0.7*qr/0.72) + vgr - 0.035*pow(qr/0.72,6);
vdim=(qr<0.08) ? -0.03*(1-qr/0.08) : 0;
vv=(qr>0.80) ? vsk : ((qr>0.72) ? vch : vfc+vdim);
eda=max(0,1-abs(qr-0.72)*hs*ks); edb=max(0,1-abs(qr-0.80)*hs*ks);
vv=vv*(1-0.45*max(eda,edb));
max(0,min(1,vv))'
alpha_fx='hs=w/2; ks=0.76; qx=(i+0.5-hs)/(hs*ks); qy=(j+0.5-hs)/(hs*ks); qr=hypot(qx,qy); max(0,min(1,(0.985-qr)*hs*ks+0.5))'

knob() {
    local n=$1 file=$2
    "$IM" -size ${n}x${n} xc:black -colorspace Gray -fx "$knob_fx" "$work/light$n.png"
    "$IM" -size ${n}x${n} xc:black -colorspace Gray -fx "$alpha_fx" "$work/alpha$n.png"
    # Warm the grey a little (graphite with a bronze cast), then put the alpha in.
    "$IM" "$work/light$n.png" -colorspace sRGB -type TrueColor \
        -channel R -evaluate multiply 1.08 -channel B -evaluate multiply 0.9 +channel \
        "$work/alpha$n.png" -alpha off -compose CopyOpacity -composite \
        -strip -define png:bit-depth=8 -define png:color-type=6 "PNG32:$out/$file"
}

knob 256 knob_body_small.png &
knob 512 knob_body.png &
wait

/usr/bin/identify "$out/backdrop.jpg" "$out/knob_body.png" "$out/knob_body_small.png"
