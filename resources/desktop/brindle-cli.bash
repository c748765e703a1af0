# bash completion for brindle-cli: its options, the catalogue's profile indices and names (from
# --list-profiles of the program being completed), pages, folders, discs and media files.

_brindle_cli()
{
    local cur prev words cword
    _init_completion || return

    case $prev in
        --profile | --export-profile)
            # One "index<TAB>page<TAB>name" line per profile; names hold spaces, so bash quotes them.
            # Only custom profiles are exported.
            local index page name word only=
            [[ $prev == --export-profile ]] && only=Custom
            # The word as typed so far: after an opening quote, or with its backslashes removed.
            if [[ $cur == [\"\']* ]]; then
                word=${cur:1}
            else
                word=$(dequote "$cur")
            fi
            COMPREPLY=()
            while IFS=$'\t' read -r index page name; do
                [[ ${index,,} == "${word,,}"* ]] && COMPREPLY+=("$index")
                [[ ${name,,} == "${word,,}"* ]] && COMPREPLY+=("$name")
            done < <("${words[0]}" --list-profiles $only 2>/dev/null)
            compopt -o filenames 2>/dev/null
            return
            ;;
        --list-profiles)
            COMPREPLY=($(compgen -W 'Custom Recent Video Audio HD DVD/VCD Web Apple Samsung HTC Blackberry Nokia Sony Others' -- "$cur"))
            return
            ;;
        --output | --watch)
            _filedir -d
            return
            ;;
        --dvd)
            _filedir '@(iso|ISO)'
            return
            ;;
        --export-all-profiles | --import-profile)
            _filedir
            return
            ;;
        --batch)
            COMPREPLY=($(compgen -W 'auto 1 2 3 4 5 6 7 8 9 10' -- "$cur"))
            return
            ;;
        --normalize-loudness)
            [[ $cur == -* ]] && COMPREPLY=($(compgen -W '-16 -23 -14' -- "$cur"))
            ((${#COMPREPLY[@]})) && return
            ;;
        --target-size)
            COMPREPLY=($(compgen -W '10MB 25MB 50MB 100MB 700MB 4.7GB' -- "$cur"))
            return
            ;;
        --quality-level)
            COMPREPLY=($(compgen -W '18 20 23 26 28' -- "$cur"))
            return
            ;;
        --size)
            COMPREPLY=($(compgen -W 'source 640x360 854x480 1280x720 1920x1080' -- "$cur"))
            return
            ;;
        --video-bitrate)
            COMPREPLY=($(compgen -W 'source 1000k 2000k 4000k 8000k' -- "$cur"))
            return
            ;;
        --audio-bitrate)
            COMPREPLY=($(compgen -W 'source 96k 128k 192k 256k' -- "$cur"))
            return
            ;;
        --fps)
            COMPREPLY=($(compgen -W 'source 23.976 24 25 29.97 30' -- "$cur"))
            return
            ;;
        --sample-rate)
            COMPREPLY=($(compgen -W 'source 32000 44100 48000' -- "$cur"))
            return
            ;;
        --channels)
            COMPREPLY=($(compgen -W 'source mono stereo 6' -- "$cur"))
            return
            ;;
        --subtitle)
            COMPREPLY=($(compgen -W 'none 1 2' -- "$cur"))
            return
            ;;
        --start | --duration | --end | --audio-track)
            return
            ;;
        --title | --audio | --download | --quality)
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--list-profiles --profile --output --merge --batch --dvd --title
            --main-movie --audio --download --quality --normalize-loudness --target-size --quality-level --show-options
            --watch --export-profile --export-all-profiles --import-profile
            --size --video-bitrate --audio-bitrate --fps --sample-rate --channels --start --duration --end
            --audio-track --subtitle --progress=json --help --version --' -- "$cur"))
        return
    fi
    _filedir
} && complete -F _brindle_cli brindle-cli
