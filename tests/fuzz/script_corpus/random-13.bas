Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = 2
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(5) As Integer
Dim gsa(3) As Sprite
Const Limit = 35
Function Twice(n As Integer) As Integer
  Return n * 2
End Function
Function Make(w As Integer) As Picture
  Dim p As Picture = New Picture(1 + w Mod 20, 3)
  Return p
End Function
Sub Touch(s As Sprite)
  If Not s Is Nothing Then s.X = s.X + 1
End Sub
Sub Main_Open()
  gb = Not Surface1.KeyTest(Key.Left)
End Sub
Sub Surface1_NextFrame()
  If False Then
    gp = Make((34351 * ga(Twice(gi))))
    For i2 = ((gi + gi) * (gi * gi)) To (Limit + ga(gi))
      If -68 < Twice(Len(gs)) Then
        gs = gs & "t0"
        gi = &h2F
      ElseIf Not Surface1.KeyTest(Key.Left) Then
      Else
        gi = ga(72085)
      End If
      If gsp Is Nothing Then Exit For
    Next
  ElseIf True Then
  Else
  End If
  For i1 = RGB(Twice(&h1F) And 255, 0, 0) To gi Step -1
    gb = (ga(Limit) < ((1 Mod gi) \ gi) And (Not (gb And gb) And False))
    Print Str(RGB(gi And 255, 0, 0))
    If gsp Is Nothing Then Exit For
  Next
  gp = Make(gi)
  gsp.Group = Len("t1")
End Sub
Sub Surface1_PaintTile(g As Graphics, xpos As Integer, ypos As Integer)
  Dim g0 As Graphics = Make(3).Graphics
  g0.ForeColor = Len(Mid(gs, 1 + Abs(-88 Mod 4)))
  g0.FillRect (Len(gs) + (gi + &hDF)), 0, 2, 2
  g0.Pixel(1, 1) = g0.Pixel(Limit, 0)
  If Not Not 1 < gi Then gi = gi + 1 Else gs = ""
  Print gs & gs & "t6"
  gb = Surface1.KeyTest(Key.Left)
  If Surface1.KeyTest(Key.Left) Then gi = gi + 1 Else gs = ""
End Sub
Function Summary() As String
  Return gs & Str(gi)
End Function
