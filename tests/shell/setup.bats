#!/usr/bin/env bats
# build.sh's set-up and its removal, sourced and run in a scratch directory
# over the stand-ins for apt-get, dpkg, dpkg-query, sudo and id: what stops
# set-up before it installs, sudo's ticket, dpkg's audit as root, the
# record's modes, and the removal's bounds.

# The code under test is in single quotes, for the shell that runs it.
# shellcheck disable=SC2016,SC2030,SC2031,SC2034,SC2154
bats_require_minimum_version 1.5.0

setup() {
    name=build.sh
    load sourced
    script=$(cd "$here/../.." && pwd)/build.sh
}

# Fails unless each line of standard error, as `run --separate-stderr`
# kept it, fits 80 columns, but a path alone on its line, which is as long
# as the machine makes it.
assert_stderr_fits() {
    local line
    while IFS= read -r line; do
        [[ $line == "  /"* ]] || [ "${#line}" -le 80 ] || fail "over 80 columns: $line"
    done <<<"$stderr"
}

# An upgrade in apt's plan ("Inst PACKAGE [OLD] (NEW ...)") stops set-up
# before it installs, as a removal does, each named; no removal can take
# an upgrade back.
@test "set-up: apt would upgrade a package" {
    run --separate-stderr sourced_with_stand_ins \
        'touch fake/lists && echo cmake >fake/missing && printf "libc6\nliblzma5\n" >fake/upgrades && FAKE_UID=0 &&
         ! (set_up run) && cat fake/calls fake/installed && ! [ -e fake/record ]'
    assert_success
    assert_output 'apt-get -s -q --no-install-recommends -P nocheck build-dep ./'
    assert_stderr_has $'and set-up upgrades none\n(upgrade them first):\n  libc6\n  liblzma5\nbuild.sh: nothing was installed\n'
    assert_stderr_fits
}

# Set-up drops sudo's ticket where it made sudo ask for the password, once
# the record is written, and where the install failed; a ticket the user
# had before, or a sudo that never asks, it leaves alone.  $1: the shell
# code that sets the case up; $2: whether the ticket is there at the end;
# $3: whether sudo -k ran.
ticket_after() {
    run --separate-stderr sourced_with_stand_ins \
        'touch fake/lists && echo cmake >fake/missing && FAKE_UID=1000 && export FAKE_SUDO && '"$1"';
         ! [ -e fake/ticket ]; echo "ticket $?"; grep -c "^sudo -k$" fake/calls'
    assert_output "ticket $2"$'\n'"$3"
}

@test "set-up: sudo's ticket dropped where set-up made sudo ask" {
    ticket_after 'FAKE_SUDO=ticket && main setup run && tail -n 1 fake/calls | grep -qx "sudo -k" && grep -qx cmake fake/record' 0 1
    assert_stderr_has $'through sudo.\nWhere sudo refuses you, root sets up from a copy of its own, CLONE\n'
    assert_stderr_fits
    ticket_after 'FAKE_SUDO=ticket && touch fake/fails && ! (main setup run)' 0 1
    ticket_after 'FAKE_SUDO=ticket && touch fake/ticket && main setup run' 1 0
    ticket_after 'FAKE_SUDO=nopasswd && main setup run' 0 0
}

# On the sudo path dpkg's audit runs as root, where dpkg can report: an
# unfinished install is finished, through sudo; an audit that cannot run
# stops set-up.
@test "set-up: dpkg's audit as root on the sudo path" {
    run --separate-stderr sourced_with_stand_ins \
        'touch fake/lists && echo cmake >fake/missing && echo half >fake/audit && FAKE_UID=1000 FAKE_SUDO=nopasswd &&
         export FAKE_SUDO && set_up run && grep -E "^(sudo )?dpkg --" fake/calls'
    assert_success
    assert_output $'sudo dpkg --audit\ndpkg --audit\nsudo dpkg --configure -a\ndpkg --configure -a'
    run --separate-stderr sourced_with_stand_ins \
        'touch fake/lists && echo cmake >fake/missing && touch fake/audit-fails && FAKE_UID=0 && ! (set_up run) &&
         ! grep "^apt-get -y" fake/calls && ! [ -e fake/record ]'
    assert_success
    assert_stderr_has $'build.sh: dpkg cannot audit its database: nothing was installed\n'
}

# The record, kept-configuration and the removal are root's to write and
# every user's to read, whatever the umask set-up ran under.
@test "set-up: the record's modes under umask 077" {
    run --separate-stderr sourced_with_stand_ins \
        'touch fake/lists && printf "cmake\nman-db\n" >fake/missing && echo man-db >fake/config-files && FAKE_UID=0 &&
         umask 077 && set_up run && stat -c "%a %n" fake/record fake/kept-configuration fake/remove && cat fake/kept-configuration'
    assert_success
    assert_output $'644 fake/record\n644 fake/kept-configuration\n644 fake/remove\nman-db'
}

# The removal takes what apt would take as no longer needed, bounded by the
# record: of the record's packages, one marked as installed by hand since
# (m), one a package outside the record depends on (c), and what that
# needs (d) stay; one that had only its configuration files before
# set-up (b) is left so; the others (a, e) are purged.  Outside the record,
# nothing goes, a package marked automatic (old, libstdc++6, whose name
# apt reads as a pattern) included.  The record and its files go.
@test "removal: what apt would take, bounded by the record" {
    run --separate-stderr sourced_with_stand_ins \
        'printf "%s\n" a b c d e m old libstdc++6 tool >fake/installed && printf "%s\n" a b c d e m >fake/record &&
         echo b >fake/kept-configuration && touch fake/remove && printf "m\ntool\n" >fake/manual &&
         printf "tool c\nc d\n" >fake/depends && removal "$FAKE_ROOT/record" && echo --- && cat fake/installed &&
         echo --- && cat fake/config-files &&
         { ls fake/record fake/kept-configuration fake/remove 2>/dev/null || true; }'
    assert_success
    assert_output $'removal: removed 3 of the 6 packages the record held; any other is\nmarked as installed by hand, or needed by a package that stays\n---\nc\nd\nm\nold\nlibstdc++6\ntool\n---\nb'
}

# Where the record is missing, empty or cannot be read, dpkg cannot tell
# what is installed, apt fails or would take a package outside the
# record, the removal removes nothing, keeps the record and says so.
@test "removal: nothing removed where it cannot act" {
    local how
    for how in "rm fake/record" ": >fake/record" "touch fake/dpkg-query-fails" "touch fake/autoremove-fails" \
        "echo old >fake/autoremove-also"; do
        run --separate-stderr sourced_with_stand_ins \
            'printf "a\nold\n" >fake/installed && echo a >fake/record && '"$how"' && ! removal "$FAKE_ROOT/record" &&
             cat fake/installed && ! [ -e fake/config-files ] && { ! [ -e fake/record ] || cat fake/record; }'
        assert_success
        assert_output --regexp $'^a\nold(\na)?$'
        [[ $how == *autoremove-fails* ]] || assert_stderr_has "nothing was removed"
    done
}

# The removal set-up writes beside the record runs on its own, and removes
# what set-up installed, marked automatic, leaving what was there.
@test "removal: the script set-up writes removes what set-up installed" {
    run --separate-stderr sourced_with_stand_ins \
        'touch fake/lists && printf "cmake\nlibf2c2-dev\n" >fake/missing && echo old >fake/installed && FAKE_UID=0 &&
         set_up run && bash fake/remove && cat fake/installed && ! [ -e fake/record ] && ! [ -e fake/remove ]'
    assert_success
    assert_output $'removal: removed 2 of the 2 packages the record held; any other is\nmarked as installed by hand, or needed by a package that stays\nold'
}

