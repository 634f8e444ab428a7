' Which sprites collide, by Group. Four lanes, each with two balls rolling
' towards each other: groups 1 and 1 (never collide: they pass through each
' other), 1 and 2 (they collide), -1 and -1 (a negative group collides with
' its own) and 0 and 2 (group 0 takes no part). Rolling balls that meet
' bounce back once and flash. A still pile of three balls of groups 3, 4
' and 5 shows the order of Collision events among sprites that touch.
'
'   ./scripts/demo.sh --script examples/basic/collision_groups.bas --window

Window Main 416, 288
  Control Surface1 As SpriteSurface 16, 16, 384, 256
End Window

Const Ball = 28
Const LeftWall = 8, RightWall = 268 ' the lanes end where the pile begins
Const FlashFrames = 6
Const Count = 11 ' eight rolling balls, then the pile

Dim names(Count - 1) As String
Dim sprites(Count - 1) As Sprite
Dim pictures(Count - 1) As Picture
Dim xs(Count - 1) As Integer, vxs(Count - 1) As Integer ' vx 0: a ball of the pile
Dim flashes(Count - 1) As Integer ' frames left showing the hit picture
Dim events(Count - 1, Count - 1) As Integer ' how often (s1, s2) came
Dim balls As Integer
Dim hit As Picture ' the picture of a ball just hit
Dim firstFrameOfPile As String ' the pile's events in the first frame
Dim frame As Integer
Dim closestInLane1 As Integer = 1000, closestInLane4 As Integer = 1000

Function IndexOf(s As Sprite) As Integer
  For k = 0 To balls - 1
    If sprites(k) Is s Then Return k
  Next
  Return -1
End Function

' Rolling balls that meet bounce back once and flash; the pile lies still.
Sub Surface1_Collision(s1 As Sprite, s2 As Sprite)
  Dim a As Integer = IndexOf(s1), b As Integer = IndexOf(s2)
  events(a, b) = events(a, b) + 1
  ' Collisions come after the frame's NextFrame, which counted it already.
  If frame = 1 And a >= 8 And b >= 8 Then firstFrameOfPile = firstFrameOfPile & " (" & names(a) & " " & names(b) & ")"
  For k = 0 To balls - 1
    If (k = a Or k = b) And vxs(k) <> 0 Then
      If flashes(k) = 0 Then
        vxs(k) = -vxs(k)
        sprites(k).Image = hit
      End If
      flashes(k) = FlashFrames
    End If
  Next
End Sub

Sub Surface1_NextFrame()
  For k = 0 To balls - 1
    If flashes(k) > 0 Then
      flashes(k) = flashes(k) - 1
      If flashes(k) = 0 Then sprites(k).Image = pictures(k)
    End If
    If vxs(k) <> 0 Then
      xs(k) = xs(k) + vxs(k)
      If xs(k) < LeftWall Or xs(k) > RightWall - Ball Then
        vxs(k) = -vxs(k)
        xs(k) = xs(k) + 2 * vxs(k)
      End If
      sprites(k).X = xs(k)
    End If
  Next
  closestInLane1 = Min(closestInLane1, Abs(xs(0) - xs(1)))
  closestInLane4 = Min(closestInLane4, Abs(xs(6) - xs(7)))
  frame = frame + 1
End Sub

Function MakeBall(size As Integer, fill As Integer, rim As Integer) As Picture
  Dim p As Picture = New Picture(size, size)
  Dim g As Graphics = p.Graphics
  For y = 0 To size - 1
    For x = 0 To size - 1
      Dim d As Integer = (2 * x + 1 - size) * (2 * x + 1 - size) + (2 * y + 1 - size) * (2 * y + 1 - size)
      If d <= size * size Then
        If d > (size - 4) * (size - 4) Then g.Pixel(x, y) = rim Else g.Pixel(x, y) = fill
      End If
    Next
  Next
  Return p
End Function

Sub AddBall(name As String, p As Picture, x As Integer, y As Integer, vx As Integer, group As Integer)
  Dim s As Sprite = Surface1.NewSprite(p, x, y)
  s.Group = group ' joins the collision tests now
  names(balls) = name
  sprites(balls) = s
  pictures(balls) = p
  xs(balls) = x
  vxs(balls) = vx
  balls = balls + 1
End Sub

Sub Lane(k As Integer, left As Picture, right As Picture, leftGroup As Integer, rightGroup As Integer)
  Dim y As Integer = 24 + 56 * k
  AddBall "lane" & Str(k + 1) & "left", left, LeftWall + 10, y, 3, leftGroup
  AddBall "lane" & Str(k + 1) & "right", right, RightWall - Ball - 10, y, -3, rightGroup
End Sub

Sub Main_Open()
  Surface1.Depth = 32
  Surface1.FrameSpeed = 2
  Surface1.ClickToStop = False
  Dim floor As Picture = New Picture(64, 64)
  Dim g As Graphics = floor.Graphics
  g.ForeColor = &h1E2832
  g.FillRect 0, 0, 64, 64
  g.ForeColor = &h323C46
  g.FillRect 0, 63, 64, 1
  Surface1.Backdrop = floor
  Dim blue As Picture = MakeBall(Ball, &h3264DC, &h14288C)
  Dim red As Picture = MakeBall(Ball, &hDC3232, &h8C1414)
  Dim purple As Picture = MakeBall(Ball, &hA046C8, &h5A1E78)
  Dim grey As Picture = MakeBall(Ball, &h969696, &h505050)
  hit = MakeBall(Ball, &hFFF078, &hFF8C00)
  Lane 0, blue, blue, 1, 1
  Lane 1, blue, red, 1, 2
  Lane 2, purple, purple, -1, -1
  Lane 3, grey, red, 0, 2
  For k = 0 To 2
    AddBall Chr(97 + k), MakeBall(40, &h28B4A0 + &h280000 * k, &h146450), 290 + 16 * k, 96 + 12 * (k Mod 2), 0, 3 + k
  Next
End Sub

Function Pair(a As Integer, b As Integer) As String
  Return Str(events(a, b))
End Function

Function Summary() As String
  Dim total As Integer
  For a = 0 To balls - 1
    For b = 0 To balls - 1
      total = total + events(a, b)
    Next
  Next
  Return "Collision events: " & Str(total) & Chr(10) & _
    "lane 1, groups 1 and 1: " & Pair(1, 0) & " (closest " & Str(closestInLane1) & " px)" & Chr(10) & _
    "lane 2, groups 1 and 2: " & Pair(3, 2) & Chr(10) & _
    "lane 3, groups -1 and -1: " & Pair(5, 4) & Chr(10) & _
    "lane 4, groups 0 and 2: " & Pair(7, 6) & " (closest " & Str(closestInLane4) & " px)" & Chr(10) & _
    "pile: (c b) " & Pair(10, 9) & ", (c a) " & Pair(10, 8) & ", (b a) " & Pair(9, 8) & _
    "; the first frame:" & firstFrameOfPile
End Function
