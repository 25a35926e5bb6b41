#!/usr/bin/env bash
# Post-link checks of libvesk.so: what it needs, what it binds to, what it
# exports and how it is hardened. Usage: check_link.sh LIB TARGET READELF NM
set -u
lib=$1 target=$2 readelf=$3 nm=$4
fail=0
bad() { echo "FAIL: $*"; fail=1; }

# Only the C library, the unwinder and the loader.
needed=$($readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)
for n in $needed; do
  case "$n" in
    libc.so.6|libgcc_s.so.1|ld64.so.2|ld-linux-x86-64.so.2) ;;
    libasan.so.*|libubsan.so.*|libtsan.so.*) [ "${KELM_SANITIZE:-}" = ON ] || bad "NEEDED $n" ;;
    *) bad "unexpected NEEDED entry $n" ;;
  esac
done
echo "$needed" | grep -qx libc.so.6 || bad "libc.so.6 not NEEDED"
echo "$needed" | grep -qx libgcc_s.so.1 || bad "libgcc_s.so.1 not NEEDED"

# No C++ runtime reference.
cxx=$($nm -D --undefined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' |
  grep -v -E '^__cxa_(finalize|thread_atexit_impl)' | grep -E '^(_Zn[wa]|_Zd[la]|__cxa_|__gxx_|_ZSt|_ZNSt|_ZTV|_ZTI|_ZTS|__dynamic_cast)' )
[ -z "$cxx" ] || bad "C++ runtime symbols referenced: $cxx"

# Highest GLIBC symbol version no newer than 2.34.
high=$($nm -D --undefined-only "$lib" | grep -o 'GLIBC_2\.[0-9]*' | sort -t. -k2 -n -u | tail -n1)
if [ -n "$high" ]; then
  minor=${high#GLIBC_2.}
  [ "$minor" -le 34 ] || bad "binds to $high (newest allowed GLIBC_2.34)"
fi

# Exports: the library's namespaces and the personality routine only.
exports=$($nm -D --defined-only "$lib" | awk '{print $NF}' | sed 's/@.*//')
# Mangled names start with the namespace (_ZN[K]<len><name>); local statics
# of inline functions (_ZZ...) and their guard variables carry the
# enclosing function's name the same way.
ns='(4core|5alloc|4vesk|12panic_unwind|11vesk_detect|7__kelmc)'
stray=$(echo "$exports" | grep -v -E "^(kelm_eh_personality\$|_Z(Z+|GVZ+|GV)?N(K|V|VK)?${ns})" | grep -v '^$')
[ -z "$stray" ] || bad "unexpected exports: $(echo $stray | head -c 2000)"
echo "$exports" | grep -qx kelm_eh_personality || echo "note: kelm_eh_personality not exported yet"

# Hardening: full RELRO (a GNU_RELRO segment and immediate binding), no
# text relocations, a stack that is not executable, and the stack protector
# compiled in (its failure routine is referenced).
segments=$($readelf -lW "$lib")
dynamic=$($readelf -dW "$lib")
echo "$segments" | grep -q 'GNU_RELRO' || bad "no GNU_RELRO segment"
echo "$dynamic" | grep -E -q '\(BIND_NOW\)|\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' || bad "not linked with -z now"
echo "$dynamic" | grep -q 'TEXTREL' && bad "text relocations"
echo "$segments" | grep 'GNU_STACK' | grep -q 'RWE' && bad "executable stack"
echo "$segments" | grep -q 'GNU_STACK' || bad "no GNU_STACK segment (stack would be executable)"
$nm -D --undefined-only "$lib" | grep -q '__stack_chk_fail' || bad "built without the stack protector"

# Named items present (and the ones marked "!" absent).
items="$(dirname "$0")/exported_items.txt"
if [ -f "$items" ]; then
  names=$($nm -DC --defined-only "$lib" | cut -d' ' -f3-)
  while IFS= read -r item; do
    case "$item" in
      ''|'#'*) ;;
      '!'*) echo "$names" | grep -qxF -- "${item#!}" && bad "exported on its own: ${item#!}" ;;
      *) echo "$names" | grep -qxF -- "$item" || bad "not exported: $item" ;;
    esac
  done < "$items"
fi

# The product is a ppc64le ELFv2 object.
if [ "$target" = ppc64le ]; then
  hdr=$($readelf -h "$lib")
  echo "$hdr" | grep -q 'Machine:.*PowerPC64' || bad "not a PowerPC64 object"
  echo "$hdr" | grep -q "Data:.*little endian" || bad "not little-endian"
  echo "$hdr" | grep -q 'Flags:.*0x2, abiv2' || bad "not ELFv2 (abiv2)"
fi

[ $fail -eq 0 ] && echo "link checks passed ($(echo "$exports" | wc -l) exports)"
exit $fail
