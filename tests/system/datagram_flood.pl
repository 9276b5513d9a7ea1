#!/usr/bin/env perl
# Forged datagrams beside honest askers, as senders on a device's network could send them.
#
#   datagram_flood.pl --to ADDRESS --seconds S [--flood 'RATE LINE ADDRESS...']... [--ask 'ADDRESS LINE']...
#                     [--cycle 'ADDRESS COUNT FILLERS PAUSE LINE']
#
# Each --flood group sends LINE RATE times a second in all, in turn from each of its
# ADDRESSes; each --ask sends LINE once a second from its ADDRESS. A --cycle sends LINE
# COUNT times from ADDRESS, then once from each of FILLERS other addresses (127.1.0.1 on,
# at most 2,000 a second, so that a device under a sanitizer takes them all in, each from a
# socket of its own closed at once), then waits PAUSE
# seconds, over and over; ADDRESS is counted as a flood address. Every counted socket is
# bound on the discovery port 4197 of its address (IPv4 or IPv6), where the device's
# answers come from whichever of its addresses (a request to its wildcard socket is answered
# from its listener's), and every answer is counted. After S seconds the answers are taken for two
# seconds more; then the askers' alone, until each has as many answers as it asked, ten
# seconds at most after the device took in every datagram sent to it (as the kernel shows
# its sockets' queues), two minutes in all.
# Prints one line per flood address, "flood ADDRESS sent BYTES received BYTES answers N",
# and one per asker, "ask ADDRESS asked N answered M beyond B": an answer is taken for the
# oldest of the asker's asks sent before it and not answered yet, whenever it comes, however
# slowly a loaded device answers; one that finds no such ask (a second answer to one ask)
# counts beyond, so that it never stands for the missing answer of a later ask.
use strict;
use warnings;
use Getopt::Long;
use IO::Select;
use IO::Socket::IP;
use Socket qw(SOCK_DGRAM inet_aton);
use Time::HiRes qw(time);

my ($to, $seconds, @floods, @asks) = ('', 0);
my $cycle = '';
GetOptions('to=s' => \$to, 'seconds=f' => \$seconds, 'flood=s' => \@floods, 'ask=s' => \@asks, 'cycle=s' => \$cycle)
    or die "bad arguments\n";
die "--to and --seconds are needed\n" unless $to ne '' && $seconds > 0;
my $port = 4197;

my $destination = IO::Socket::IP->new(Proto => 'udp', Type => SOCK_DGRAM, PeerHost => $to, PeerPort => $port)
    or die "$to: $@\n";
$destination = $destination->peername;

sub bound {
    my ($address) = @_;
    my $socket = IO::Socket::IP->new(LocalHost => $address, LocalPort => $port, Proto => 'udp', Type => SOCK_DGRAM,
                                     ReuseAddr => 1);
    die "$address: $@\n" unless $socket;
    return $socket;
}

my (%sent, %received, %answers, %bySocket);
my @groups;
for my $spec (@floods) {
    my ($rate, $line, @addresses) = split ' ', $spec;
    $line =~ s/\\x20/ /g;
    my @sockets = map { my $s = bound($_); $bySocket{$s} = $_; $s } @addresses;
    push @groups, {rate => $rate, line => "$line\n", sockets => \@sockets, count => 0};
}
my @askers;
for my $spec (@asks) {
    my ($address, $line) = split ' ', $spec, 2;
    my $socket = bound($address);
    $bySocket{$socket} = $address;
    push @askers, {address => $address, socket => $socket, line => "$line\n", asked => 0, answered => 0, beyond => 0};
}
my ($victim, $victimCount, $fillers, $pause, $victimLine) = split ' ', $cycle, 5;
if ($cycle ne '') {
    die "--cycle needs ADDRESS COUNT FILLERS PAUSE LINE\n" unless defined $victimLine;
    $victimLine =~ s/\\x20/ /g;
    $victimLine .= "\n";
    my $socket = bound($victim);
    $bySocket{$socket} = $victim;
    push @groups, {rate => 0, line => '', sockets => [$socket], count => 0};
}
# This program's own sockets of the port, as the kernel's tables write their addresses.
my %own = map { (sprintf('%08X', unpack('V', inet_aton($_))) => 1) } values %bySocket;

# What waits unread in the device's datagram sockets of the port, as the kernel shows it
# (this sandbox's own network): a loaded device may still be reading the flood that the
# askers' asks wait behind.
sub deviceUnread {
    my $unread = 0;
    for my $table ('/proc/net/udp', '/proc/net/udp6') {
        open(my $rows, '<', $table) or next;
        while (<$rows>) {
            my @fields = split;
            next if $fields[0] eq 'sl';
            my ($address, $hexPort) = split /:/, $fields[1];
            next if hex($hexPort) != $port || $own{$address};
            $unread += hex((split /:/, $fields[4])[1]);
        }
    }
    return $unread;
}

my $select = IO::Select->new(keys %bySocket ? (map { @{$_->{sockets}} } @groups) : (), map { $_->{socket} } @askers);
my %askerOf = map { $_->{socket} => $_ } @askers;

sub take {
    my ($wait) = @_;
    for my $socket ($select->can_read($wait)) {
        my $bytes = '';
        $socket->recv($bytes, 65536);
        my $address = $bySocket{$socket};
        $received{$address} += length $bytes;
        $answers{$address}++;
        if (my $asker = $askerOf{$socket}) {
            if ($asker->{answered} < $asker->{asked}) { $asker->{answered}++ } else { $asker->{beyond}++ }
        }
    }
}

# One cycle: the victim's requests, the fillers' (paced, so that the device's socket
# takes them all in), then the pause.
sub cycle {
    my ($socket) = map { $_->{sockets}[0] } grep { $bySocket{$_->{sockets}[0]} eq $victim } @groups;
    $sent{$victim} += $socket->send($victimLine, 0, $destination) // 0 for 1 .. $victimCount;
    for my $n (0 .. $fillers - 1) {
        my $from = sprintf '127.1.%d.%d', int($n / 250), 1 + $n % 250;
        my $filler = IO::Socket::IP->new(LocalHost => $from, Proto => 'udp', Type => SOCK_DGRAM, PeerHost => $to,
                                         PeerPort => $port) or die "$from: $@\n";
        $filler->send($victimLine);
        if ($n % 50 == 49) { ask(); take(0.025) }
    }
    my $end = time + $pause;
    while ((my $left = $end - time) > 0) { ask(); take($left < 0.01 ? $left : 0.01) }
}

my $start = time;
my $nextAsk = $start;

# The askers' requests due by now.
sub ask {
    return if time < $nextAsk;
    for my $asker (@askers) {
        $asker->{socket}->send($asker->{line}, 0, $destination);
        $asker->{asked}++;
    }
    $nextAsk += 1;
}

while ($cycle ne '' && time < $start + $seconds) { cycle() }
while ((my $now = time) < $start + $seconds) {
    for my $group (@groups) {
        my $due = int(($now - $start) * $group->{rate});
        my $burst = 0;
        while ($group->{count} < $due && $burst++ < 200) {
            my $socket = $group->{sockets}[$group->{count} % @{$group->{sockets}}];
            $sent{$bySocket{$socket}} += $socket->send($group->{line}, 0, $destination) // 0;
            $group->{count}++;
        }
    }
    ask();
    take(0.001);
}
my $end = time + 2;
while ((my $left = $end - time) > 0) { take($left) }
# The askers' late answers: only their sockets are read from here on, until ten seconds
# after the device took in the last datagram sent to it (two minutes at most).
$select = IO::Select->new(map { $_->{socket} } @askers);
my $limit = time + 120;
$end = time + 10;
while (grep({ $_->{answered} < $_->{asked} } @askers) && (my $now = time) < $limit) {
    $end = $now + 10 if deviceUnread() > 0;
    last if $now >= $end;
    take(0.1);
}

for my $group (@groups) {
    for my $socket (@{$group->{sockets}}) {
        my $address = $bySocket{$socket};
        printf "flood %s sent %d received %d answers %d\n", $address, $sent{$address} // 0, $received{$address} // 0,
            $answers{$address} // 0;
    }
}
printf "ask %s asked %d answered %d beyond %d\n", $_->{address}, $_->{asked}, $_->{answered}, $_->{beyond} for @askers;
