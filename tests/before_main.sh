#!/bin/sh
# before_main.sh LIST: fails when an object file of the programs (LIST
# names them, one a line, or ";" between them) has
# a function of the project's own run before main. The only functions an
# object may put in .init_array (or .preinit_array, .ctors) are the
# compiler's initializers of the file's globals (and a sanitizer's module
# constructor), and those may call only the C++ runtime and default
# constructors: a global's definition, never a call of the project's own
# code. Whatever the program needs at its start, its main calls.
status=0
for obj in $(tr ';' '\n' <"$1"); do
    readelf -W -S -r -s "$obj" | awk -v obj="$obj" '
    function num(h,    i, n, c) {  # hex digits to a number
        n = 0
        h = tolower(h)
        for (i = 1; i <= length(h); i++) {
            c = index("0123456789abcdef", substr(h, i, 1))
            if (c == 0) break
            n = n * 16 + c - 1
        }
        return n
    }
    function fail(what) {
        print obj ": " what
        bad = 1
    }
    # The function a relocation of this name and addend leads to.
    function target(name, addend,    i) {
        if (!(name in secidx)) return name
        for (i = 0; i < nsym; i++)
            if (symtype[i] == "FUNC" && symndx[i] == secidx[name] && symval[i] == addend) return symname[i]
        return name "+" addend
    }
    function initializer(name) {
        return name ~ /^_GLOBAL__sub_I_/ || name ~ /__static_initialization_and_destruction/ ||
               name ~ /^__cxx_global_var_init/
    }
    function runtime(name) {
        return name ~ /^(__cxa_|_ZNSt|_ZNKSt|_ZSt|_ZNSa|_Znw|_Zna|_Zdl|_Zda|__asan|__ubsan|__tsan|__msan|__sanitizer|__sancov|__stack_chk_fail|memset$|memcpy$|memmove$|strlen$)/ ||
               name ~ /C[12]Ev$/
    }
    /^ *\[ *[0-9]+\] / {
        line = $0
        sub(/^ *\[ */, "", line)
        split(line, f, /[] ]+/)
        secname[f[1]] = f[2]
        secidx[f[2]] = f[1]
        next
    }
    /^Relocation section / {
        rsec = $3
        gsub(/\047/, "", rsec)
        mode = "rel"
        next
    }
    /^Symbol table / { mode = "sym"; next }
    mode == "rel" && NF >= 5 && $1 ~ /^[0-9a-f]+$/ {
        i = nrel++
        relsec[i] = rsec
        reloff[i] = num($1)
        reltype[i] = $3
        relname[i] = $5
        reladd[i] = NF >= 7 ? ($6 == "-" ? -num($7) : num($7)) : 0
        next
    }
    mode == "sym" && $1 ~ /^[0-9]+:$/ && NF >= 8 {
        i = nsym++
        symval[i] = num($2)
        symsize[i] = $3 ~ /^0x/ ? num(substr($3, 3)) : $3 + 0
        symtype[i] = $4
        symndx[i] = $7
        symname[i] = $8
        next
    }
    END {
        for (i = 0; i < nrel; i++) {
            if (relsec[i] !~ /^\.rela?\.(init_array|preinit_array|ctors)/) continue
            fn = target(relname[i], reladd[i])
            if (!(fn ~ /^_GLOBAL__sub_I_/ || fn ~ /^_sub_I_[0-9]+_[0-9]+$/ || fn ~ /module_ctor/)) fail(fn " runs before main")
        }
        # What the initializers call: a call is a PLT32 relocation.
        for (s = 0; s < nsym; s++) {
            if (symtype[s] != "FUNC" || !initializer(symname[s])) continue
            rs = ".rela" secname[symndx[s]]
            for (i = 0; i < nrel; i++) {
                if (relsec[i] != rs || reltype[i] !~ /PLT32$/) continue
                if (reloff[i] < symval[s] || reloff[i] >= symval[s] + symsize[s]) continue
                called = target(relname[i], reladd[i] + 4)
                if (!runtime(called) && !initializer(called))
                    fail(symname[s] " calls " called " before main")
            }
        }
        exit bad
    }' || status=1
done
exit $status
