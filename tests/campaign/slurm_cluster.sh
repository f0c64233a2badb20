#!/usr/bin/env bash
# A single-node Slurm cluster of its own in one directory, for the tests: munged, slurmctld
# and slurmd on loopback, each with its own key, socket, ports, state, spool and logs, so
# it touches nothing of the machine's own Slurm or MUNGE.
#
#   slurm_cluster.sh start DIR [CPUS]  bring the cluster up in DIR (which must exist) and
#                                      wait until its node takes jobs; prints the line to
#                                      source (SLURM_CONF=DIR/slurm.conf) and leaves it in
#                                      DIR/env. Exit 77 when it cannot run here, saying why.
#   slurm_cluster.sh wait DIR JOBID... wait until every job named has ended (each array
#                                      task too); exit 1 when one can never start, or
#                                      after SLURM_WAIT_SECONDS (120).
#   slurm_cluster.sh stop DIR          stop the daemons started in DIR (safe to repeat).
#
# The daemons run as the user running this (root in a container: SlurmUser and SlurmdUser
# are that user). Process tracking is linuxproc and there is no task plugin, so neither
# cgroups nor a systemd is needed.
set -euo pipefail

die() {
  echo "slurm_cluster: $*" >&2
  exit 1
}
# Says why, stops what was started and exits 77 (a test reads it as "skipped").
cannot_run() {
  echo "slurm_cluster: cannot run a cluster here: $*" >&2
  [ -z "${cluster_dir:-}" ] || stop "$cluster_dir"
  exit 77
}

# A TCP port on 127.0.0.1 that nothing listens on now.
free_port() {
  python3 -c 'import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The first lines of a daemon's log, for a message that says why it did not come up.
log_tail() { [ -f "$1" ] && tail -n 5 "$1" | sed 's/^/    /' >&2 || true; }

# Waits until COMMAND succeeds, at most SECONDS, polling at a tenth of a second.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" > /dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

start() {
  local dir=$1 cpus=${2:-2}
  [ -d "$dir" ] || die "start: no directory '$dir'"
  dir=$(cd "$dir" && pwd)
  # A socket's path has room for 107 bytes; the longest here is a job step's in slurmd's
  # spool, DIR/spool/localhost_JOBID.4294967291.
  [ ${#dir} -le 72 ] || cannot_run "'$dir' is too long a path for the daemons' sockets (72 bytes at most)"
  cluster_dir=$dir
  for tool in munged mungekey slurmctld slurmd sbatch squeue scontrol python3; do
    command -v "$tool" > /dev/null || PATH=$PATH:/usr/sbin command -v "$tool" > /dev/null ||
      cannot_run "no '$tool' (scripts/install-deps installs munge and slurm-wlm)"
  done
  export PATH=$PATH:/usr/sbin
  # munged refuses a socket whose directories are not searchable by everyone.
  chmod 755 "$dir"
  mkdir -p "$dir"/{munge,state,spool,log,tmp}
  chmod 700 "$dir"/munge
  local user
  user=$(id -un)

  mungekey --create --keyfile="$dir/munge/munge.key" --bits=1024 ||
    cannot_run "mungekey could not make a key"
  chmod 400 "$dir/munge/munge.key"
  chmod 755 "$dir"/munge
  munged --socket="$dir/munge/socket" --key-file="$dir/munge/munge.key" --pid-file="$dir/munge/munged.pid" \
    --log-file="$dir/log/munged.log" --seed-file="$dir/munge/seed" 2> "$dir/log/munged.err" || {
    log_tail "$dir/log/munged.err"
    cannot_run "munged did not start ($dir/log/munged.log)"
  }
  munge -n -S "$dir/munge/socket" | unmunge -S "$dir/munge/socket" > /dev/null 2>&1 ||
    cannot_run "munged does not answer on $dir/munge/socket"

  local ctld_port slurmd_port
  ctld_port=$(free_port)
  slurmd_port=$(free_port)
  while [ "$slurmd_port" = "$ctld_port" ]; do slurmd_port=$(free_port); done

  : > "$dir/plugstack.conf"
  cat > "$dir/cgroup.conf" << 'EOF'
# slurmd loads a cgroup plugin whatever it is told (this Slurm has no "disabled"), and
# uses none: processes are tracked by linuxproc and tasks are not confined.
CgroupPlugin=autodetect
IgnoreSystemd=yes
EOF
  cat > "$dir/slurm.conf" << EOF
ClusterName=s3cev40-test
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
AuthInfo=socket=$dir/munge/socket
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
TmpFS=$dir/tmp
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
PlugStackConfig=$dir/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
SchedulerType=sched/builtin
SchedulerParameters=batch_sched_delay=0
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
SlurmdTimeout=30
MailProg=/bin/true
SlurmdParameters=config_overrides
InactiveLimit=0
KillWait=2
MinJobAge=300
NodeName=localhost NodeHostname=localhost NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF
  export SLURM_CONF=$dir/slurm.conf
  echo "export SLURM_CONF=$dir/slurm.conf" > "$dir/env"

  slurmctld -i -f "$SLURM_CONF" 2> "$dir/log/slurmctld.err" || {
    log_tail "$dir/log/slurmctld.err"
    log_tail "$dir/log/slurmctld.log"
    cannot_run "slurmctld did not start ($dir/log/slurmctld.log)"
  }
  wait_for 20 controller scontrol ping || {
    log_tail "$dir/log/slurmctld.log"
    cannot_run "slurmctld does not answer on 127.0.0.1:$ctld_port ($dir/log/slurmctld.log)"
  }
  slurmd -N localhost -f "$SLURM_CONF" 2> "$dir/log/slurmd.err" || {
    log_tail "$dir/log/slurmd.err"
    log_tail "$dir/log/slurmd.log"
    cannot_run "slurmd did not start ($dir/log/slurmd.log)"
  }
  node_idle() { sinfo -h -N -o '%t' | grep -qx 'idle'; }
  wait_for 30 node node_idle || {
    log_tail "$dir/log/slurmd.log"
    cannot_run "the node did not become idle: $(sinfo -h -N -o '%t %E' 2>&1) ($dir/log/slurmd.log)"
  }
  cat "$dir/env"
}

# True when none of the jobs named is pending, running or finishing any more.
jobs_ended() {
  [ -z "$(squeue -h -o '%i' -j "$1" 2> /dev/null)" ]
}

wait_jobs() {
  local dir=$1
  shift
  export SLURM_CONF=$dir/slurm.conf PATH=$PATH:/usr/sbin
  local ids
  ids=$(IFS=,; echo "$*")
  local deadline=$((SECONDS + ${SLURM_WAIT_SECONDS:-120}))
  until jobs_ended "$ids"; do
    if squeue -h -o '%i %r' -j "$ids" 2> /dev/null | grep -q DependencyNeverSatisfied; then
      squeue -j "$ids" >&2 || true
      die "a job of $ids can never start: what it waits for did not end as it must"
    fi
    if [ $SECONDS -ge $deadline ]; then
      squeue >&2 || true
      die "jobs $ids still not ended after ${SLURM_WAIT_SECONDS:-120} s"
    fi
    sleep 0.2
  done
}

# Cancels the cluster's jobs, sends TERM to each daemon started in DIR and waits for all to
# go (KILL after 10 s), then ends any job step left: a slurmstepd outlives slurmd.
stop() {
  local dir=$1 name pidfile pid pids=()
  if [ -f "$dir/slurmctld.pid" ]; then
    export SLURM_CONF=$dir/slurm.conf PATH=$PATH:/usr/sbin
    scancel --user="$(id -un)" 2> /dev/null || true
    local until=$((SECONDS + 10))
    while [ -n "$(squeue -h -o '%i' 2> /dev/null)" ] && [ $SECONDS -lt $until ]; do sleep 0.1; done
  fi
  for name in slurmd slurmctld munged; do
    pidfile=$dir/$name.pid
    [ "$name" != munged ] || pidfile=$dir/munge/munged.pid
    [ -f "$pidfile" ] || continue
    pid=$(cat "$pidfile")
    rm -f "$pidfile"
    # Only the daemon itself: a pid file outlives its process, and the number may be another's by now.
    [ "$(cat "/proc/$pid/comm" 2> /dev/null)" = "$name" ] && kill -TERM "$pid" 2> /dev/null && pids+=("$pid")
  done
  local deadline=$((SECONDS + 10))
  for pid in "${pids[@]}"; do
    while kill -0 "$pid" 2> /dev/null; do
      if [ $SECONDS -ge $deadline ]; then
        kill -KILL "$pid" 2> /dev/null || true
        break
      fi
      sleep 0.1
    done
  done
  local proc
  for proc in /proc/[0-9]*; do
    [ "$(cat "$proc/comm" 2> /dev/null)" = slurmstepd ] &&
      tr '\0' '\n' < "$proc/environ" 2> /dev/null | grep -qxF "SLURM_CONF=$dir/slurm.conf" &&
      kill -KILL "${proc#/proc/}" 2> /dev/null || true
  done
}

case "${1:-}" in
  start) [ $# -ge 2 ] || die "usage: start DIR [CPUS]"; start "$2" "${3:-}" ;;
  wait) [ $# -ge 3 ] || die "usage: wait DIR JOBID..."; wait_jobs "$2" "${@:3}" ;;
  stop) [ $# -eq 2 ] || die "usage: stop DIR"; stop "$2" ;;
  *) die "usage: $0 start DIR [CPUS] | wait DIR JOBID... | stop DIR" ;;
esac
